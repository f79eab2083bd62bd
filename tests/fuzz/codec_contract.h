// The form the imaging library promises for every bitmap file it hands out: a bottom-up
// file with a 40-byte info header, 8 bits with a colour table or 24 bits without, exact
// biSizeImage, biClrUsed = the table's entries, biClrImportant = 0, and a block exactly
// as long as the file.
#pragma once

#include "bitmap_layout.h"
#include "global_memory.h"

#include <cstring>

inline bool IsPromisedBitmapFile(const BYTE* file, std::size_t length)
{
    if (length < kFileHeaderSize + kInfoHeaderSize || ReadLE16(file + kBfType) != kBitmapFileType)
        return false;
    const BYTE* info = file + kFileHeaderSize;
    const std::int32_t width = ReadLE32Signed(info + kBiWidth);
    const std::int32_t height = ReadLE32Signed(info + kBiHeight);
    const std::uint32_t bits = ReadLE16(info + kBiBitCount);
    const std::uint64_t entries = ReadLE32(info + kBiClrUsed);
    const std::uint64_t imageBytes = ReadLE32(info + kBiSizeImage);
    const std::uint64_t offBits = kFileHeaderSize + kInfoHeaderSize + 4 * entries;
    return ReadLE32(info) == kInfoHeaderSize && width > 0 && height > 0 && (bits == 8 || bits == 24) &&
           (bits == 8) == (entries > 0) && entries <= 256 && ReadLE32(info + kBiCompression) == BI_RGB &&
           ReadLE32(info + kBiClrImportant) == 0 &&
           imageBytes == DibRowStride(bits, static_cast<std::uint64_t>(width)) * static_cast<std::uint64_t>(height) &&
           ReadLE32(file + kBfOffBits) == offBits && offBits + imageBytes == length &&
           ReadLE32(file + kBfSize) == length;
}

// The packed-DIB entry's image is the file entry's less its file header.
inline bool IsFileLessHeader(HGLOBAL file, DWORD fileLength, HGLOBAL dib, DWORD dibLength)
{
    const auto* fileBytes = static_cast<const BYTE*>(GlobalLock(file));
    const auto* dibBytes = static_cast<const BYTE*>(GlobalLock(dib));
    const bool same = fileBytes && dibBytes && fileLength == dibLength + kFileHeaderSize &&
                      GlobalSize(dib) == dibLength &&
                      std::memcmp(fileBytes + kFileHeaderSize, dibBytes, dibLength) == 0;
    GlobalUnlock(file);
    GlobalUnlock(dib);
    return same;
}
