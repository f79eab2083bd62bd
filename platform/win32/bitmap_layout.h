// The Windows bitmap layout: the 14-byte file header, the core and info headers with
// their field offsets, the compression codes and the row stride. Every reader and writer
// of bitmaps (the program, the imaging library, the tools, the tests and benchmarks)
// takes these numbers from here. All fields are little-endian.
#pragma once

#include "byte_order.h"
#include "win32_types.h"

#include <cstddef>
#include <cstdint>

inline constexpr WORD kBitmapFileType = 0x4D42; // "BM"

inline constexpr DWORD kFileHeaderSize = 14;
inline constexpr DWORD kCoreHeaderSize = 12;
inline constexpr DWORD kInfoHeaderSize = 40;

// File header fields.
inline constexpr std::size_t kBfType = 0;
inline constexpr std::size_t kBfSize = 2;
inline constexpr std::size_t kBfOffBits = 10;

// Info header fields; every header of 40 bytes or more keeps them at these offsets.
inline constexpr std::size_t kBiWidth = 4;
inline constexpr std::size_t kBiHeight = 8;
inline constexpr std::size_t kBiPlanes = 12;
inline constexpr std::size_t kBiBitCount = 14;
inline constexpr std::size_t kBiCompression = 16;
inline constexpr std::size_t kBiSizeImage = 20;
inline constexpr std::size_t kBiXPelsPerMeter = 24;
inline constexpr std::size_t kBiYPelsPerMeter = 28;
inline constexpr std::size_t kBiClrUsed = 32;
inline constexpr std::size_t kBiClrImportant = 36;
// Red, green and blue masks follow at 40, 44 and 48: inside headers of 52 bytes or more,
// right after a 40-byte one.
inline constexpr std::size_t kBiRedMask = 40;
inline constexpr std::size_t kBiGreenMask = 44;
inline constexpr std::size_t kBiBlueMask = 48;

// Core header fields.
inline constexpr std::size_t kBcWidth = 4;
inline constexpr std::size_t kBcHeight = 6;
inline constexpr std::size_t kBcPlanes = 8;
inline constexpr std::size_t kBcBitCount = 10;

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr DWORD BI_ALPHABITFIELDS = 6;

// 12 (core), 40 (info), 52 and 56 (info with masks), 64 (OS/2 2.x), 108 and 124.
constexpr bool IsKnownDibHeaderSize(std::uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// Headers of 40 bytes or more share the info field positions.
constexpr bool HasInfoLayout(std::uint32_t headerSize)
{
    return headerSize >= kInfoHeaderSize;
}

// Mask bytes stored between a 40-byte header and the colour table; larger headers hold
// their masks inside.
constexpr std::uint32_t DibMaskBytesAfterHeader(std::uint32_t headerSize, std::uint32_t compression)
{
    if (headerSize != kInfoHeaderSize)
        return 0;
    return compression == BI_BITFIELDS ? 12 : compression == BI_ALPHABITFIELDS ? 16 : 0;
}

// Bytes of one stored row, padded to 32 bits; 64-bit so that no width overflows it.
constexpr std::uint64_t DibRowStride(std::uint32_t bitCount, std::uint64_t width)
{
    return 4 * ((bitCount * width + 31) / 32);
}

// Writes a file header into the 14 bytes at `file`: the "BM" mark, the file's size,
// zero reserved words and where the pixel rows start, counted from the file's start.
inline void WriteBitmapFileHeader(BYTE* file, DWORD fileSize, DWORD offBits)
{
    WriteLE16(file + kBfType, kBitmapFileType);
    WriteLE32(file + kBfSize, fileSize);
    WriteLE32(file + 6, 0);
    WriteLE32(file + kBfOffBits, offBits);
}
