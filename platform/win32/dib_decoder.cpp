/*
 * Decodes Windows device-independent bitmaps. ReadDibFormat checks the header, the masks, the
 * palette and the pixel offset against the buffer size and fills a DibFormat. DibRowReader::Open
 * keeps a pointer to that format, so the format must outlive the reader. For run-length data, Open
 * decodes into a top-down index buffer, one index per byte; for other data it only checks that
 * every row is present. ConvertRow then produces any row in a requested layout, and NativeRow
 * hands out stored rows when NativeLayout names one. WalkRle both measures and decodes run-length
 * streams, so the two always agree.
 */
#include "dib_decoder.h"

#include "bitmap_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

bool CompressionFits(DWORD compression, WORD bitCount)
{
    // BI_RGB fits every bit count, RLE8 only 8 bits, RLE4 only 4 bits, and both bitfield codes
    // only 16 or 32 bits; any other code is refused.
    switch (compression) {
    case BI_RGB: return true;
    case BI_RLE8: return bitCount == 8;
    case BI_RLE4: return bitCount == 4;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: return bitCount == 16 || bitCount == 32;
    default: return false;
    }
}

bool Contiguous(DWORD mask)
{
    // A zero mask passes, and its channel later decodes as 0. For example, 0x0F0 shifts down to
    // 0x0F, and 0x0F & 0x10 is 0, so it passes. 0xA shifts down to 0b101, and 0b101 & 0b110 is
    // nonzero, so it fails.
    if (mask == 0)
        return true;
    const DWORD shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Reads the colour masks: inside headers of 52 bytes or more, else right after the
// 40-byte header. Returns the bytes they add after the header.
DibError ReadMasks(const BYTE* dib, std::size_t size, DibFormat& format, std::uint64_t& extraBytes)
{
    extraBytes = 0;
    if (format.compression != BI_BITFIELDS && format.compression != BI_ALPHABITFIELDS) {
        // Without bitfields, only 16 and 32 bits receive the default masks; other bit counts keep
        // zero masks, since they never go through PixelAt.
        if (format.bitCount == 16) {
            format.redMask = 0x7C00;
            format.greenMask = 0x03E0;
            format.blueMask = 0x001F;
        } else if (format.bitCount == 32) {
            format.redMask = 0x00FF0000;
            format.greenMask = 0x0000FF00;
            format.blueMask = 0x000000FF;
        }
        return DibError::None;
    }
    // A core header has no masks; in the 64-byte OS/2 header code 3 means Huffman coding.
    if (format.headerSize == kCoreHeaderSize || format.headerSize == 64)
        return DibError::Compression;
    // The masks are always read at offsets 40, 44 and 48. A 40-byte header with BI_BITFIELDS
    // therefore needs 52 bytes, and one with BI_ALPHABITFIELDS counts 16 bytes so that the table
    // starts after the fourth mask, which is not read. Larger headers add 0 and already fit within
    // size.
    extraBytes = DibMaskBytesAfterHeader(format.headerSize, format.compression);
    if (kInfoHeaderSize + extraBytes > size)
        return DibError::Masks;
    format.redMask = ReadLE32(dib + kBiRedMask);
    format.greenMask = ReadLE32(dib + kBiGreenMask);
    format.blueMask = ReadLE32(dib + kBiBlueMask);
    if (!Contiguous(format.redMask) || !Contiguous(format.greenMask) || !Contiguous(format.blueMask))
        return DibError::Masks;
    return DibError::None;
}

// Walks a run-length stream over a width x height image whose rows count from the
// bottom. Each run and literal goes to `fill(x, row, count, literal, value)`, cut at the
// row's end and to the data present: pixel i is literal pixel i, or the run's `value`
// when `literal` is null. Escapes only move the position. Costs one step per code, not
// per pixel, so it can size up a stream before anything is allocated for it.
template <typename Fill>
void WalkRle(const BYTE* data, std::size_t size, std::uint64_t width, std::uint64_t height, bool rle4, Fill fill)
{
    std::uint64_t x = 0;
    std::uint64_t row = 0;
    std::size_t at = 0;
    // Stops when fewer than two bytes remain for a code, or once the row reaches height, for
    // example after a delta escape moves past the top.
    while (at + 2 <= size && row < height) {
        const BYTE count = data[at];
        const BYTE value = data[at + 1];
        at += 2;
        if (count > 0) {
            // The part of a run beyond the row's end is dropped, and x stays at the row's end.
            if (x < width) {
                const std::uint64_t n = std::min<std::uint64_t>(count, width - x);
                fill(x, row, n, nullptr, value);
                x += n;
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // move right and up
            if (at + 2 > size)
                break;
            // Deltas move right and up because rows count from the bottom; x is clamped to width,
            // but row is not clamped, and the loop condition ends the walk if it passes height.
            x = std::min<std::uint64_t>(x + data[at], width);
            row += data[at + 1];
            at += 2;
        } else { // literal pixels, padded to a 16-bit boundary
            // For example, RLE4 with value 5 needs 3 bytes, and the code consumes 4 of them to
            // reach the 16-bit boundary. If only 2 bytes remain, just 4 pixels are described.
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            const std::size_t available = std::min(bytes, size - at);
            const std::uint64_t pixels = std::min<std::uint64_t>(value, rle4 ? available * 2 : available);
            if (x < width)
                fill(x, row, std::min(pixels, width - x), data + at, 0);
            // x may pass width here; later codes on that row then add nothing until an end-of-line
            // escape.
            x += pixels;
            at += std::min(bytes + (bytes & 1), size - at);
        }
    }
}

BYTE Nibble(BYTE byte, std::uint64_t i)
{
    // Even pixels take the high nibble and odd pixels the low nibble, counting from the start of
    // each run or literal.
    return static_cast<BYTE>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
}

} // namespace

std::uint64_t CountRlePixels(const BYTE* data, std::size_t size, std::uint64_t width, std::uint64_t height, bool rle4)
{
    std::uint64_t described = 0;
    WalkRle(data, size, width, height, rle4,
            [&](std::uint64_t, std::uint64_t, std::uint64_t n, const BYTE*, BYTE) { described += n; });
    return described;
}

bool IsRleWorthDecoding(const BYTE* data, std::size_t size, std::uint64_t width, std::uint64_t height, bool rle4)
{
    // Images no larger than kRleFreeArea are always decoded. Larger ones must describe at least
    // area / kRleMinDescribedShare pixels, which is counted at one step per code before any buffer
    // is allocated.
    const std::uint64_t area = width * height;
    return area <= kRleFreeArea || CountRlePixels(data, size, width, height, rle4) >= area / kRleMinDescribedShare;
}

DibError ReadDibFormat(const BYTE* dib, std::size_t size, std::size_t statedPixelOffset, DibFormat& format)
{
    // Resetting first means a failure at any step leaves a default format, never part of an
    // earlier one.
    format = DibFormat{};
    if (!dib || size < 4)
        return DibError::HeaderSize;
    format.headerSize = ReadLE32(dib);
    if (!IsKnownDibHeaderSize(format.headerSize) || format.headerSize > size)
        return DibError::HeaderSize;

    const bool core = format.headerSize == kCoreHeaderSize;
    std::int64_t width = 0;
    std::int64_t height = 0;
    WORD planes = 0;
    std::uint32_t colorsUsed = 0;
    if (core) {
        // Core fields are unsigned 16-bit, so a core image is never top-down and keeps the
        // compression DibFormat{} gave it.
        width = ReadLE16(dib + kBcWidth);
        height = ReadLE16(dib + kBcHeight);
        planes = ReadLE16(dib + kBcPlanes);
        format.bitCount = ReadLE16(dib + kBcBitCount);
    } else {
        width = ReadLE32Signed(dib + kBiWidth);
        height = ReadLE32Signed(dib + kBiHeight);
        planes = ReadLE16(dib + kBiPlanes);
        format.bitCount = ReadLE16(dib + kBiBitCount);
        format.compression = ReadLE32(dib + kBiCompression);
        colorsUsed = ReadLE32(dib + kBiClrUsed);
    }
    if (planes != 1)
        return DibError::Planes;
    const WORD bits = format.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return DibError::BitCount;
    if (!CompressionFits(format.compression, bits))
        return DibError::Compression;
    // A negative height marks top-down rows; from here on height holds its magnitude.
    format.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0)
        return DibError::Dimensions;
    // The product is formed in 64 bits before either value is narrowed to 32 bits.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kDibMaxPixels)
        return DibError::TooLarge;
    // Run-length data is always stored bottom-up.
    if (format.topDown && (format.compression == BI_RLE8 || format.compression == BI_RLE4))
        return DibError::Compression;
    format.width = static_cast<std::int32_t>(width);
    format.height = static_cast<std::int32_t>(height);

    std::uint64_t maskBytes = 0;
    if (const DibError error = ReadMasks(dib, size, format, maskBytes); error != DibError::None)
        return error;

    const std::uint64_t entryBytes = core ? 3 : 4;
    const std::uint64_t tableStart = format.headerSize + maskBytes;
    std::uint64_t entries = colorsUsed;
    if (bits <= 8) {
        // Entries beyond what the bit count can address are not counted.
        const std::uint64_t addressable = std::uint64_t{1} << bits;
        // For example, 4 bits with colorsUsed 0 gives 16 entries, and 8 bits with colorsUsed 300
        // gives 256. Above 8 bits, colorsUsed entries are skipped over but not kept.
        entries = entries == 0 || entries > addressable ? addressable : entries;
    }
    if (tableStart + entries * entryBytes > size)
        return DibError::Palette;
    if (bits <= 8) {
        format.palette.resize(entries);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const BYTE* entry = dib + tableStart + i * entryBytes;
            format.palette[i] = {entry[0], entry[1], entry[2]};
        }
    }
    const std::uint64_t tableEnd = tableStart + entries * entryBytes;
    // The stated offset is used only when it lies at or past the table's end. For example, a
    // 40-byte header with a 256-entry table ends at 1064, so a stated offset of 0 becomes 1064.
    format.pixelOffset = statedPixelOffset >= tableEnd ? statedPixelOffset : static_cast<std::size_t>(tableEnd);
    if (format.pixelOffset > size)
        return DibError::PixelOffset;
    // For example, 24 bits at width 3 is 72 bits, rounded up to 96 bits, which gives a 12-byte
    // stride.
    format.stride = static_cast<std::size_t>(DibRowStride(bits, static_cast<std::uint64_t>(format.width)));
    return DibError::None;
}

std::size_t BytesPerPixel(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Bgr24: return 3;
    case PixelLayout::Bgrx32: return 4;
    case PixelLayout::Gray8: return 1;
    }
    // Reached only for a value outside the three listed layouts.
    return 0;
}

DibError DibRowReader::Open(const DibFormat& format, const BYTE* pixels, std::size_t size, InvalidIndex invalidIndex)
{
    // Only a pointer to format is kept; ConvertRow, StoredRow and the other members read through
    // it later.
    m_format = &format;
    m_invalidIndex = invalidIndex;
    m_pixels = pixels;
    m_indices.clear();
    // For example, mask 0x0F0 gives a shift of 4 and a max of 15. A zero mask leaves the channel
    // at its defaults, and scale then yields 0.
    auto channel = [](DWORD mask) {
        Channel c;
        if (mask) {
            c.shift = static_cast<unsigned>(std::countr_zero(mask));
            c.max = mask >> c.shift;
        }
        return c;
    };
    m_red = channel(format.redMask);
    m_green = channel(format.greenMask);
    m_blue = channel(format.blueMask);
    if (format.compression == BI_RLE8 || format.compression == BI_RLE4)
        return DecodeRle(pixels, size);
    // Uncompressed data must hold stride times height bytes from pixels, or Open reports
    // Truncated.
    if (static_cast<std::uint64_t>(format.stride) * static_cast<std::uint64_t>(format.height) > size)
        return DibError::Truncated;
    return DibError::None;
}

DibError DibRowReader::DecodeRle(const BYTE* data, std::size_t size)
{
    const auto width = static_cast<std::size_t>(m_format->width);
    const auto height = static_cast<std::size_t>(m_format->height);
    const bool rle4 = m_format->compression == BI_RLE4;
    // A large stream that describes too few pixels is refused as truncated before the index buffer
    // is allocated.
    if (!IsRleWorthDecoding(data, size, width, height, rle4))
        return DibError::Truncated;
    try {
        m_indices.assign(width * height, 0);
    } catch (const std::bad_alloc&) {
        // A failed allocation is reported as NoMemory rather than thrown.
        return DibError::NoMemory;
    }
    WalkRle(data, size, width, height, rle4,
            [&](std::uint64_t x, std::uint64_t row, std::uint64_t n, const BYTE* literal, BYTE value) {
                // Stream row 0 is the bottom row, so it lands at buffer row height-1; this makes
                // the buffer top-down, matching ConvertRow's y*width lookup.
                BYTE* out = &m_indices[(height - 1 - row) * width + x];
                for (std::uint64_t i = 0; i < n; ++i) {
                    // For RLE4, literal pixel i lives in byte i/2 and its nibble is chosen by i; a
                    // run repeats value's two nibbles in turn.
                    const BYTE source = literal ? literal[rle4 ? i / 2 : i] : value;
                    out[i] = rle4 ? Nibble(source, i) : source;
                }
            });
    return DibError::None;
}

std::optional<PixelLayout> DibRowReader::NativeLayout() const
{
    // Decoded run-length data has no stored layout to hand out; callers must then use ConvertRow.
    if (!m_indices.empty())
        return std::nullopt;
    if (m_format->bitCount == 24)
        return PixelLayout::Bgr24;
    // 32-bit data has a native layout only with the default masks; other masks go through PixelAt
    // in ConvertRow.
    if (m_format->bitCount == 32 && m_format->redMask == 0x00FF0000 && m_format->greenMask == 0x0000FF00 &&
        m_format->blueMask == 0x000000FF)
        return PixelLayout::Bgrx32;
    return std::nullopt;
}

const BYTE* DibRowReader::StoredRow(std::int32_t y) const
{
    // Bottom-up data stores top row y at height-1-y. For example, with height 10, y 0 reads stored
    // row 9.
    const auto stored = static_cast<std::size_t>(m_format->topDown ? y : m_format->height - 1 - y);
    return m_pixels + stored * m_format->stride;
}

const BYTE* DibRowReader::NativeRow(std::int32_t y) const
{
    return StoredRow(y);
}

DibColor DibRowReader::PixelAt(const BYTE* row, std::int32_t x) const
{
    auto scale = [](DWORD pixel, const Channel& c) -> BYTE {
        if (c.max == 0)
            return 0;
        const DWORD value = (pixel >> c.shift) & c.max;
        // Rounds to the nearest step on a 0..255 scale. For example, a 5-bit channel (max 31)
        // holding 16 gives (4080+15)/31 = 132.
        return static_cast<BYTE>((value * 255 + c.max / 2) / c.max);
    };
    const DWORD pixel = m_format->bitCount == 16 ? ReadLE16(row + 2 * x) : ReadLE32(row + 4 * x);
    return {scale(pixel, m_blue), scale(pixel, m_green), scale(pixel, m_red)};
}

DibError DibRowReader::ConvertRow(std::int32_t y, PixelLayout layout, BYTE* out) const
{
    const DibFormat& format = *m_format;
    const std::size_t outBytes = BytesPerPixel(layout);
    // Decoded run-length rows are already top-down with one index per byte, so row y starts at
    // y*width.
    const BYTE* row = m_indices.empty() ? StoredRow(y) : &m_indices[static_cast<std::size_t>(y) * format.width];
    const auto& palette = format.palette;
    for (std::int32_t x = 0; x < format.width; ++x) {
        DibColor color{};
        if (!m_indices.empty() || format.bitCount <= 8) {
            unsigned index = 0;
            if (m_indices.empty() && format.bitCount < 8) {
                const unsigned bits = format.bitCount;
                const unsigned perByte = 8 / bits;
                const BYTE byte = row[static_cast<unsigned>(x) / perByte];
                // Pixels are packed from the high bits down. For example, at 4 bits, x 2 shifts by
                // 4 (the high nibble of byte 1), x 3 shifts by 0, and at 1 bit, x 0 shifts by 7.
                index = (byte >> (8 - bits * (static_cast<unsigned>(x) % perByte + 1))) & ((1u << bits) - 1);
            } else {
                index = row[x];
            }
            // An out-of-range index leaves the all-zero colour unless InvalidIndex::Fail is set,
            // in which case the row is abandoned with an error.
            if (index < palette.size())
                color = palette[index];
            else if (m_invalidIndex == InvalidIndex::Fail)
                return DibError::PaletteIndex;
        } else if (format.bitCount == 24) {
            color = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        } else {
            color = PixelAt(row, x);
        }
        BYTE* target = out + static_cast<std::size_t>(x) * outBytes;
        // Gray8 keeps only the red channel, which equals the other two whenever IsGray holds.
        if (layout == PixelLayout::Gray8) {
            target[0] = color.red;
        } else {
            target[0] = color.blue;
            target[1] = color.green;
            target[2] = color.red;
            if (layout == PixelLayout::Bgrx32)
                target[3] = 255;
        }
    }
    return DibError::None;
}

bool DibRowReader::IsGray() const
{
    // Only palette images can count as gray; an empty palette or a bit count above 8 gives false.
    if (m_format->bitCount > 8 || m_format->palette.empty())
        return false;
    for (const DibColor& color : m_format->palette)
        if (color.red != color.green || color.green != color.blue)
            return false;
    return true;
}
