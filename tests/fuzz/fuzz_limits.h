// Image sizes as the headers state them, read naively so a target can leave out inputs
// whose work is legitimately huge: a few bytes of run-length data or a JPEG header can
// describe up to the libraries' limit of 2^28 pixels, and decoding that many under the
// sanitizers takes seconds, which would stall the fuzzer without teaching it anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 20;

namespace fuzz_detail {
inline std::uint64_t Read(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}
} // namespace fuzz_detail

// Width × height of the DIB at `dib` (core header: 16-bit fields, else 32-bit ones).
inline std::uint64_t DibStatedPixels(const std::uint8_t* dib, std::size_t size)
{
    using fuzz_detail::Read;
    if (size < 16)
        return 0;
    if (Read(dib, 4) == 12)
        return Read(dib + 4, 2) * Read(dib + 6, 2);
    const auto width = static_cast<std::int32_t>(Read(dib + 4, 4));
    const auto height = static_cast<std::int32_t>(Read(dib + 8, 4));
    return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(width))) *
           static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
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
            const std::uint64_t pixels = std::uint64_t(data[at + 5] << 8 | data[at + 6]) * (data[at + 7] << 8 | data[at + 8]);
            largest = pixels > largest ? pixels : largest;
        }
    }
    return largest;
}
