// Generated images and helpers shared by the imaging library's tests.
#pragma once

#include "bmp_builder.h"
#include "imgtk32.h"

#include <optional>

// A smooth, photo-like 24-bit colour at (x, y).
struct Rgb {
    std::uint8_t red, green, blue;
};
Rgb PhotoColor(int x, int y);

enum class Depth { Pal4, Pal8, Gray8, Core8, Rle8, Rgb16, Rgb24, Rgb24TopDown, Rgb32 };
const char* DepthName(Depth depth);
// A bitmap file of the given depth showing a smooth picture.
Bytes MakeImageFile(Depth depth, int width, int height);

// The DIB inside a bitmap file, as a new block.
HGLOBAL DibOfFile(const Bytes& file);

struct CodecRun {
    LONG result = 0;
    HGLOBAL block = nullptr;
    DWORD length = 0;
};
CodecRun Compress(const Bytes& file, LONG scheme, LONG qFactor);
CodecRun Decompress(HGLOBAL stream, LONG colorRes, std::optional<DWORD> length = std::nullopt);

// The components count of the stream's frame header, or 0.
int JpegComponents(const Bytes& stream);
