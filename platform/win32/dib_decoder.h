// Decoding the pixels of a device-independent bitmap, with the checks of a hardened
// reader. Serves every place that turns DIB pixels into colours.
//
// Two bitmap readers exist on purpose: the program's helpers (image/dib.h) keep the
// lenient measuring its images have always had, while every pixel decoded from a file,
// on screen or in the imaging library, goes through this one, which trusts nothing.
//
// Accepted: core (12-byte) headers and info headers of 40, 52, 56, 64 (OS/2 2.x), 108
// and 124 bytes; 1, 4 and 8 bits with a colour table; 16 and 32 bits with or without
// colour masks; 24 bits; RLE8 and RLE4 (bottom-up only); top-down rows. For 1, 4 and 8
// bits a colour count above 2^bits counts as 2^bits. Every length is checked before it
// is used, sizes are computed in 64 bits, and an image may hold at most kDibMaxPixels.
#pragma once

#include "win32_types.h"

#include <cstdint>
#include <optional>
#include <vector>

inline constexpr std::uint64_t kDibMaxPixels = std::uint64_t{1} << 28;
// Run-length data is decoded into a byte a pixel. Up to kRleFreeArea pixels that is
// always paid; beyond it the stream must describe at least 1/kRleMinDescribedShare of
// the image, so a small file cannot claim a huge one.
inline constexpr std::uint64_t kRleFreeArea = std::uint64_t{1} << 22;
inline constexpr std::uint64_t kRleMinDescribedShare = 4;

enum class DibError {
    None,
    HeaderSize,   // header size unknown or beyond the data
    Planes,       // plane count other than 1
    BitCount,     // bit count other than 1, 4, 8, 16, 24 or 32
    Compression,  // unknown compression, or one that does not fit the bit count
    Dimensions,   // width or height of zero or less
    TooLarge,     // more than kDibMaxPixels
    Palette,      // colour table beyond the data
    Masks,        // colour masks beyond the data or not contiguous
    PixelOffset,  // pixel data would start beyond the data
    Truncated,    // uncompressed rows beyond the data, or run-length data that describes
                  // too little of a large image
    PaletteIndex, // a pixel names a colour the table does not have
    NoMemory,
};

struct DibColor {
    BYTE blue;
    BYTE green;
    BYTE red;
};

struct DibFormat {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // absolute
    bool topDown = false;
    WORD bitCount = 0;
    DWORD compression = 0;
    DWORD redMask = 0;
    DWORD greenMask = 0;
    DWORD blueMask = 0;
    std::vector<DibColor> palette;
    std::size_t stride = 0;      // bytes of one stored row of uncompressed data
    std::size_t pixelOffset = 0; // from the DIB's start
};

// Reads header, masks and colour table of the DIB at `dib` (`size` bytes). The pixels
// start at `statedPixelOffset` (from the DIB's start) when that lies at or beyond the
// colour table, else right after it: an understated offset cannot make the table's bytes
// pass for pixels.
DibError ReadDibFormat(const BYTE* dib, std::size_t size, std::size_t statedPixelOffset, DibFormat& format);

// Pixels a run-length stream sets inside a width x height image (runs and literals, cut
// at each row's end; escapes set none), counted without decoding it.
std::uint64_t CountRlePixels(const BYTE* data, std::size_t size, std::uint64_t width, std::uint64_t height, bool rle4);
// False when the image is larger than kRleFreeArea and the stream describes less than
// its share of it.
bool IsRleWorthDecoding(const BYTE* data, std::size_t size, std::uint64_t width, std::uint64_t height, bool rle4);

enum class PixelLayout {
    Bgr24,  // blue, green, red
    Bgrx32, // blue, green, red, 255
    Gray8,
};

std::size_t BytesPerPixel(PixelLayout layout);

// Top-down rows of one image in the layout a caller asks for.
class DibRowReader {
public:
    // What a pixel naming a colour the table lacks becomes.
    enum class InvalidIndex { Fail, Black };

    // Checks that the rows lie within `size` bytes at `pixels`; run-length data is decoded
    // here, clipped to the image, and stops at the end of the data.
    DibError Open(const DibFormat& format, const BYTE* pixels, std::size_t size,
                  InvalidIndex invalidIndex = InvalidIndex::Fail);

    // The layout the rows are stored in, when a caller can take them as they are.
    std::optional<PixelLayout> NativeLayout() const;
    // Row y (0 = top) as stored; only with a native layout.
    const BYTE* NativeRow(std::int32_t y) const;
    // Row y (0 = top) converted into `out`, width × BytesPerPixel(layout) bytes. Gray8
    // takes the red channel and is meant for grey images.
    DibError ConvertRow(std::int32_t y, PixelLayout layout, BYTE* out) const;
    // True when every colour of the table is grey, so the image is.
    bool IsGray() const;

private:
    struct Channel {
        unsigned shift = 0;
        DWORD max = 0; // the channel's largest value; 0 for an absent channel
    };
    DibColor PixelAt(const BYTE* row, std::int32_t x) const;
    const BYTE* StoredRow(std::int32_t y) const;
    DibError DecodeRle(const BYTE* data, std::size_t size);

    const DibFormat* m_format = nullptr;
    const BYTE* m_pixels = nullptr;
    std::vector<BYTE> m_indices; // decoded run-length data, top-down, one byte a pixel
    Channel m_red, m_green, m_blue;
    InvalidIndex m_invalidIndex = InvalidIndex::Fail;
};
