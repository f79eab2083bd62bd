// Builds packed DIBs and bitmap files in memory for tests.
#pragma once

#include "bitmap_layout.h"
#include "test_support.h"

#include <functional>

struct DibSpec {
    std::uint32_t headerSize = 40; // 40 info, 12 core, 108/124 larger headers
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
    std::size_t paletteEntries = 0; // entries written after the header
    Bytes pixels;                   // written after the palette; empty means zero rows of the full size
    std::size_t extraBytes = 0;     // slack after the pixels
};

Bytes MakeDib(const DibSpec& spec);
// A 24-bit image whose channel c (0 blue, 1 green, 2 red) at column x and row y, counted
// from the top, is pixel(x, y, c).
DibSpec Rgb24Spec(int width, int height, const std::function<int(int x, int y, int channel)>& pixel);
// A 14-byte "BM" file header in front of the DIB; bfOffBits points past header and palette.
Bytes MakeBmpFile(const Bytes& dib, std::uint32_t offBits);
Bytes MakeBmpFile(const DibSpec& spec);
