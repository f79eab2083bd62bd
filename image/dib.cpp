#include "dib.h"

#include "block_lock.h"
#include "byte_order.h"

#include <cstdlib>

namespace {

const BYTE* Bytes(const void* header)
{
    return static_cast<const BYTE*>(header);
}

// Reads width or height from a locked block, provided the header kind's field is there.
LONG ReadDimension(HDIB dib, std::size_t infoOffset, std::size_t coreOffset)
{
    BlockLock lock(dib);
    if (lock.Size() < 4)
        return 0;
    if (IsInfoHeader(lock.Data()))
        return lock.Size() >= kInfoHeaderSize ? ReadLE32Signed(lock.Data() + infoOffset) : 0;
    return lock.Size() >= kCoreHeaderSize ? ReadLE16(lock.Data() + coreOffset) : 0;
}

} // namespace

bool IsInfoHeader(const void* header)
{
    return ReadLE32(header) == kInfoHeaderSize;
}

WORD DibBitCount(const void* header)
{
    return ReadLE16(Bytes(header) + (IsInfoHeader(header) ? kBiBitCount : kBcBitCount));
}

WORD DibNumColors(const void* header)
{
    if (IsInfoHeader(header)) {
        const DWORD used = ReadLE32(Bytes(header) + kBiClrUsed);
        if (used != 0)
            return static_cast<WORD>(used);
    }
    switch (DibBitCount(header)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

WORD DibPaletteSize(const void* header)
{
    const unsigned entryBytes = IsInfoHeader(header) ? 4 : 3;
    return static_cast<WORD>(DibNumColors(header) * entryBytes);
}

const BYTE* DibFindBits(const void* header)
{
    return Bytes(header) + ReadLE32(header) + DibPaletteSize(header);
}

DWORD DibImageSize(const void* infoHeader)
{
    const LONG width = ReadLE32Signed(Bytes(infoHeader) + kBiWidth);
    const LONG height = ReadLE32Signed(Bytes(infoHeader) + kBiHeight);
    if (width < 0)
        return 0;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(height)));
    const std::uint64_t bytes = DibRowStride(ReadLE16(Bytes(infoHeader) + kBiBitCount), width) * rows;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
}

LONG DibWidth(HDIB dib)
{
    return ReadDimension(dib, kBiWidth, kBcWidth);
}

LONG DibHeight(HDIB dib)
{
    return ReadDimension(dib, kBiHeight, kBcHeight);
}

void NormalizeDibHeader(HDIB dib)
{
    BlockLock lock(dib);
    BYTE* header = lock.Data();
    if (lock.Size() < kInfoHeaderSize || !IsInfoHeader(header))
        return;
    if (ReadLE32(header + kBiClrUsed) == 0)
        WriteLE32(header + kBiClrUsed, DibNumColors(header));
    if (ReadLE32(header + kBiSizeImage) == 0)
        WriteLE32(header + kBiSizeImage, DibImageSize(header));
}

bool IsWellFormedDib(const void* block, std::size_t size)
{
    if (!block || size < 4)
        return false;
    const std::uint64_t headerSize = ReadLE32(block);
    const bool info = headerSize == kInfoHeaderSize;
    // Any other size is read with the core layout, whose fields run to offset 12.
    if (headerSize < kCoreHeaderSize || headerSize > size)
        return false;

    const std::uint64_t entryBytes = info ? 4 : 3;
    if (headerSize + DibNumColors(block) * entryBytes > size)
        return false;
    const std::uint64_t bitsOffset = headerSize + DibPaletteSize(block);
    if (bitsOffset > size)
        return false;

    const BYTE* header = Bytes(block);
    std::int64_t width = 0;
    std::int64_t height = 0;
    DWORD compression = BI_RGB;
    if (info) {
        width = ReadLE32Signed(header + kBiWidth);
        height = ReadLE32Signed(header + kBiHeight);
        compression = ReadLE32(header + kBiCompression);
    } else {
        width = ReadLE16(header + kBcWidth);
        height = ReadLE16(header + kBcHeight);
    }
    if (width < 0)
        return false;
    // Run-length data is shorter than its rows by nature; its decoder bounds it.
    if (compression == BI_RLE8 || compression == BI_RLE4)
        return true;
    const std::uint64_t rows = DibRowStride(DibBitCount(block), static_cast<std::uint64_t>(width)) *
                               static_cast<std::uint64_t>(height < 0 ? -height : height);
    return rows <= 0xFFFFFFFFu && bitsOffset + rows <= size;
}

bool IsWellFormedDib(HDIB dib)
{
    BlockLock lock(dib);
    return IsWellFormedDib(lock.Data(), lock.Size());
}
