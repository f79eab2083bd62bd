// Packed DIBs: header, colour table and pixel rows laid end to end in one movable
// memory block, without the 14-byte file header.
//
// The first 32-bit word decides the header kind: 12 is a core header (width and height
// 16-bit at offsets 4 and 6, bit count at offset 10); 40 or more is read with the info
// field positions, whatever the header adds after them. With a 40-byte header and
// BI_BITFIELDS (BI_ALPHABITFIELDS) the 12 (16) mask bytes come before the colour table.
// Colour counts and colour-table sizes are 32-bit values.
//
// These are the program's own helpers and stay lenient: they measure whatever the header
// says and draw no conclusions from the compression. Decoding pixels, with every check a
// hostile file calls for, is the decoder's work (dib_decoder.h).
//
// The functions taking a header address trust it; every block is checked once with
// IsWellFormedDib as it enters the program, which guarantees that these functions and
// anything that follows the header's description stay inside the block.
#pragma once

#include "bitmap_layout.h"
#include "win32.h"

using HDIB = HGLOBAL;

// True for headers of 40 bytes or more.
bool IsInfoHeader(const void* header);
// Bits per pixel from whichever field the header kind holds it in.
WORD DibBitCount(const void* header);
// Colour-table entries: biClrUsed when it is set, else 2, 16 or 256 for 1, 4 and 8 bits,
// else 0. For 1, 4 and 8 bits a biClrUsed above 2^bits counts as 2^bits.
DWORD DibNumColors(const void* header);
// Colour-table bytes, 4 per entry with an info header and 3 with a core one.
DWORD DibPaletteSize(const void* header);
// Header address + stored header size + mask bytes after a 40-byte header + colour-table
// size.
const BYTE* DibFindBits(const void* header);
// Bytes of the pixel rows of an info header: 32-bit aligned rows times the absolute
// height. 0 when the width is negative or the size does not fit 32 bits.
DWORD DibImageSize(const void* infoHeader);

// Width and height as the header stores them; 0 for a handle that cannot be locked.
LONG DibWidth(HDIB dib);
LONG DibHeight(HDIB dib);

// Completes an info header as the image enters the program: biClrUsed from the bit count
// when it is 0, biSizeImage from the row size when it is 0. Core headers stay untouched.
void NormalizeDibHeader(HDIB dib);
// The same on a header of `size` bytes in memory.
void NormalizeDibHeader(BYTE* header, std::size_t size);

// Where DibFindBits places the pixel rows, counted from the block's start, when the header
// size is one a bitmap may have (12, 40, 52, 56, 64, 108, 124) and header, masks and
// colour table lie inside the block; 0 otherwise.
std::uint64_t DibBitsOffsetWithin(const void* block, std::size_t size);
// True when the header size is one a bitmap may have (12, 40, 52, 56, 64, 108, 124),
// header, masks and colour table lie inside the block and, unless the pixels are
// run-length encoded, so do the pixel rows where DibFindBits places them.
bool IsWellFormedDib(const void* block, std::size_t size);
bool IsWellFormedDib(HDIB dib);
