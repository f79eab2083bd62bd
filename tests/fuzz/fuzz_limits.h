// Image sizes as the headers state them, read naively so a target can leave out inputs
// whose work is legitimately huge: a few bytes of run-length data or a JPEG header can
// describe up to the libraries' limit of 2^28 pixels, and decoding that many under the
// sanitizers takes seconds, which would stall the fuzzer without teaching it anything.
#pragma once

#include "byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 18;

// Width × height of the DIB at `dib` (core header: 16-bit fields, else 32-bit ones).
inline std::uint64_t DibStatedPixels(const std::uint8_t* dib, std::size_t size)
{
    if (size < 16)
        return 0;
    if (ReadLE32(dib) == 12)
        return std::uint64_t{ReadLE16(dib + 4)} * ReadLE16(dib + 6);
    return static_cast<std::uint64_t>(std::abs(std::int64_t{ReadLE32Signed(dib + 4)})) *
           static_cast<std::uint64_t>(std::abs(std::int64_t{ReadLE32Signed(dib + 8)}));
}

// The largest width × height of anything that looks like a JPEG frame header; marker
// bytes can hide inside other segments, and the decoder may act on any of them.
inline std::uint64_t JpegStatedPixels(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t largest = 0;
    for (std::size_t at = 0; at + 9 <= size; ++at) {
        const std::uint8_t marker = data[at + 1];
        if (data[at] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // Big-endian height, then width.
            const std::uint64_t pixels =
                std::uint64_t(data[at + 5] << 8 | data[at + 6]) * std::uint64_t(data[at + 7] << 8 | data[at + 8]);
            largest = pixels > largest ? pixels : largest;
        }
    }
    return largest;
}
