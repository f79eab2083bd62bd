// Packed DIBs: header, colour table and pixel rows laid end to end in one movable
// memory block, without the 14-byte file header.
//
// The first 32-bit word decides the header kind: exactly 40 is an info header, any other
// value is read with the 12-byte core layout (width and height 16-bit at offsets 4 and 6,
// bit count at offset 10). Colour counts and colour-table sizes are 16-bit values.
//
// The functions taking a header address trust it; every block is checked once with
// IsWellFormedDib as it enters the program, which guarantees that these functions and
// anything that follows the header's description stay inside the block.
#pragma once

#include "bitmap_layout.h"
#include "win32.h"

using HDIB = HGLOBAL;

bool IsInfoHeader(const void* header);
// Bits per pixel from whichever field the header kind holds it in.
WORD DibBitCount(const void* header);
// Colour-table entries: the low 16 bits of biClrUsed when it is set, else 2, 16 or 256
// for 1, 4 and 8 bits, else 0.
WORD DibNumColors(const void* header);
// Colour-table bytes, 4 per entry with an info header and 3 with a core one, modulo 65536.
WORD DibPaletteSize(const void* header);
// Header address + stored header size + colour-table size.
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

// True when the header and colour table lie inside the block and, unless the pixels are
// run-length encoded, so do the pixel rows where DibFindBits places them.
bool IsWellFormedDib(const void* block, std::size_t size);
bool IsWellFormedDib(HDIB dib);
