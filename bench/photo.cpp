/*
 * Builds a 24-bit bottom-up DIB in a zeroed, movable global block. The info header is written
 * field by field, and the rows are filled with sine and cosine gradients plus a small hashed
 * noise. The header is then normalized, and the caller owns the returned block.
 */
#include "photo.h"

#include "block_lock.h"

#include <cmath>

namespace {

void FillPhoto(BYTE* bits, int width, int height)
{
    const auto stride = static_cast<std::size_t>(DibRowStride(24, static_cast<std::uint64_t>(width)));
    for (int y = 0; y < height; ++y) {
        BYTE* row = bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // The top four bits of the hash give noise from 0 to 15; it is added to the first two
            // bytes of each pixel and doubled in the third.
            const unsigned noise = (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 28;
            row[3 * x] = static_cast<BYTE>(100 + 80 * std::sin(x / 150.0) + noise);
            row[3 * x + 1] = static_cast<BYTE>(110 + 70 * std::cos(y / 120.0) + noise);
            row[3 * x + 2] = static_cast<BYTE>((x + y) / 40 + noise * 2);
        }
    }
}

} // namespace

HDIB MakePhotoDib(int width, int height)
{
    const std::uint64_t stride = DibRowStride(24, static_cast<std::uint64_t>(width));
    // The size is the header plus one padded stride per row: a width of 6000 gives a stride of
    // 18000, and a height of 4000 gives 72,000,000 pixel bytes plus the header.
    HDIB dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(kInfoHeaderSize + stride * height));
    if (!dib)
        return nullptr;
    {
        BlockLock header(dib);
        WriteLE32(header.Data(), kInfoHeaderSize);
        WriteLE32(header.Data() + kBiWidth, static_cast<DWORD>(width));
        WriteLE32(header.Data() + kBiHeight, static_cast<DWORD>(height));
        WriteLE16(header.Data() + kBiPlanes, 1);
        WriteLE16(header.Data() + kBiBitCount, 24);
        FillPhoto(header.Data() + kInfoHeaderSize, width, height);
    }
    NormalizeDibHeader(dib);
    return dib;
}
