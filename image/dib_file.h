// Reading a bitmap file (a 14-byte "BM" file header, then a packed DIB to the end of the
// file) into a packed DIB block.
#pragma once

#include "dib.h"

// Chunk size of the reader; a read that delivers less ends the file.
inline constexpr UINT kDibReadChunk = 32767;

// Returns a new block holding everything after the file header, byte for byte, except a
// gap that bfOffBits leaves between the colour table and the pixel rows, which is dropped.
// Null when the file cannot be opened or read, is larger than a block can hold (refused
// before it is read), lacks the "BM" mark, or holds no well-formed packed DIB. The
// caller owns the block. The file is closed on every path.
HDIB ReadDibFile(LPCSTR path);
