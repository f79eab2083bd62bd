// Little-endian field access for on-disk and in-memory structures. Callers check that
// the bytes exist before they read or write them.
#pragma once

#include <cstdint>

inline std::uint16_t ReadLE16(const void* at)
{
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ReadLE32(const void* at)
{
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t ReadLE32Signed(const void* at)
{
    return static_cast<std::int32_t>(ReadLE32(at));
}

inline void WriteLE16(void* at, std::uint16_t value)
{
    auto* p = static_cast<std::uint8_t*>(at);
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteLE32(void* at, std::uint32_t value)
{
    auto* p = static_cast<std::uint8_t*>(at);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
