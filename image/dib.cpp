/*
 * Reads packed DIB headers of both the info and the core layout, telling them apart by the leading
 * 32-bit header size and reading every field as little-endian. From the header it derives the
 * colour count, the palette size, where the pixel bits start and the image size. IsWellFormedDib
 * measures all of these against the block in 64 bits, so callers should check a block with it
 * before trusting the pointer functions, which do no bounds checks. The HDIB overloads lock the
 * block with BlockLock for the duration of the call.
 */
#include "dib.h"

#include "block_lock.h"
#include "byte_order.h"
#include "dib_decoder.h"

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
    // A block shorter than 4 bytes cannot hold the header size field, so the dimension is 0.
    if (lock.Size() < 4)
        return 0;
    // Also returns 0 when the block is too short for its kind's full header.
    if (IsInfoHeader(lock.Data()))
        return lock.Size() >= kInfoHeaderSize ? ReadLE32Signed(lock.Data() + infoOffset) : 0;
    // Core dimensions are unsigned 16-bit fields, so they are never negative.
    return lock.Size() >= kCoreHeaderSize ? ReadLE16(lock.Data() + coreOffset) : 0;
}

} // namespace

bool IsInfoHeader(const void* header)
{
    return HasInfoLayout(ReadLE32(header));
}

WORD DibBitCount(const void* header)
{
    return ReadLE16(Bytes(header) + (IsInfoHeader(header) ? kBiBitCount : kBcBitCount));
}

DWORD DibNumColors(const void* header)
{
    const WORD bits = DibBitCount(header);
    // Only 1-, 4- and 8-bit images imply a palette: 8 bits gives 256, while 24 bits gives 0.
    const DWORD addressable = bits == 1 || bits == 4 || bits == 8 ? DWORD{1} << bits : 0;
    // Core headers have no colour-used field.
    const DWORD used = IsInfoHeader(header) ? ReadLE32(Bytes(header) + kBiClrUsed) : 0;
    if (used == 0)
        return addressable;
    // The info header's count is capped at what the pixels can address. For example, an 8-bit
    // image declaring 300 colours gives 256, and declaring 20 gives 20; at 24 bits the declared
    // count is kept.
    return addressable != 0 && used > addressable ? addressable : used;
}

DWORD DibPaletteSize(const void* header)
{
    // Info palettes use 4-byte entries and core palettes use 3-byte entries, so an 8-bit info DIB
    // has a 1024-byte palette.
    const DWORD entryBytes = IsInfoHeader(header) ? 4 : 3;
    return DibNumColors(header) * entryBytes;
}

const BYTE* DibFindBits(const void* header)
{
    const DWORD headerSize = ReadLE32(header);
    const DWORD masks =
        IsInfoHeader(header) ? DibMaskBytesAfterHeader(headerSize, ReadLE32(Bytes(header) + kBiCompression)) : 0;
    // The pixel bits follow the header, any mask bytes and the palette. For example, a 40-byte
    // header with no mask bytes and 256 colours puts them at 40 + 1024 = 1064.
    return Bytes(header) + headerSize + masks + DibPaletteSize(header);
}

DWORD DibImageSize(const void* infoHeader)
{
    const LONG width = ReadLE32Signed(Bytes(infoHeader) + kBiWidth);
    const LONG height = ReadLE32Signed(Bytes(infoHeader) + kBiHeight);
    // A negative width has no valid size, so the result is 0.
    if (width < 0)
        return 0;
    // The sign of the height only gives the row order. Widening to long long before llabs keeps
    // the most negative LONG from overflowing.
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(height)));
    const std::uint64_t bytes = DibRowStride(ReadLE16(Bytes(infoHeader) + kBiBitCount), width) * rows;
    // A size above 32 bits is reported as 0, the same as no size.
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
    NormalizeDibHeader(lock.Data(), lock.Size());
}

void NormalizeDibHeader(BYTE* header, std::size_t size)
{
    // Only full info headers are completed; core headers are left untouched.
    if (!header || size < kInfoHeaderSize || !IsInfoHeader(header))
        return;
    // Only fields that are zero are filled in; nonzero values are kept as they are.
    if (ReadLE32(header + kBiClrUsed) == 0)
        WriteLE32(header + kBiClrUsed, DibNumColors(header));
    if (ReadLE32(header + kBiSizeImage) == 0)
        WriteLE32(header + kBiSizeImage, DibImageSize(header));
}

std::uint64_t DibBitsOffsetWithin(const void* block, std::size_t size)
{
    if (!block || size < 4)
        return 0;
    const std::uint32_t headerSize = ReadLE32(block);
    // An unknown header size, or a header larger than the block, fails with 0.
    if (!IsKnownDibHeaderSize(headerSize) || headerSize > size)
        return 0;
    const bool info = IsInfoHeader(block);
    // Core headers have no compression field, so they are treated as uncompressed RGB.
    const DWORD compression = info ? ReadLE32(Bytes(block) + kBiCompression) : BI_RGB;
    // The colour count may be any 32-bit number, so the table is measured in 64 bits
    // before DibPaletteSize and DibFindBits are trusted.
    const std::uint64_t bitsOffset = std::uint64_t{headerSize} + DibMaskBytesAfterHeader(headerSize, compression) +
                                     std::uint64_t{DibNumColors(block)} * (info ? 4 : 3);
    // 0 means failure, and so does an offset that runs past the block.
    return bitsOffset <= size ? bitsOffset : 0;
}

bool IsWellFormedDib(const void* block, std::size_t size)
{
    const std::uint64_t bitsOffset = DibBitsOffsetWithin(block, size);
    if (bitsOffset == 0)
        return false;
    const BYTE* header = Bytes(block);
    std::int64_t width = 0;
    std::int64_t height = 0;
    DWORD compression = BI_RGB;
    if (IsInfoHeader(block)) {
        width = ReadLE32Signed(header + kBiWidth);
        height = ReadLE32Signed(header + kBiHeight);
        compression = ReadLE32(header + kBiCompression);
    } else {
        width = ReadLE16(header + kBcWidth);
        height = ReadLE16(header + kBcHeight);
    }
    if (width < 0)
        return false;
    // The height is held in 64 bits, so negating the most negative 32-bit value is exact.
    const std::uint64_t absHeight = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // RLE data has no fixed length, so its rows are checked against the bytes that remain after
    // the offset rather than against stride times height.
    if (compression == BI_RLE8 || compression == BI_RLE4)
        return IsRleWorthDecoding(header + bitsOffset, size - bitsOffset, static_cast<std::uint64_t>(width), absHeight,
                                  compression == BI_RLE4);
    const std::uint64_t rows = DibRowStride(DibBitCount(block), static_cast<std::uint64_t>(width)) * absHeight;
    // Uncompressed pixel bytes must fit in 32 bits and must end within the block.
    return rows <= 0xFFFFFFFFu && bitsOffset + rows <= size;
}

bool IsWellFormedDib(HDIB dib)
{
    BlockLock lock(dib);
    return IsWellFormedDib(lock.Data(), lock.Size());
}
