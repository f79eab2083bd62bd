// The four compression schemes and the quality-factor scale of each, as the Set
// Compression dialog offers them.
#pragma once

#include "win32_types.h"

#include <array>

inline constexpr std::array<LONG, 4> kSchemes = {10, 23, 21, 20};
inline constexpr LONG kProgressiveScheme = 20;

struct QFactorRange {
    LONG best;  // the lowest factor, best quality
    LONG worst; // the highest, smallest stream
};

inline QFactorRange QFactorRangeOf(LONG scheme)
{
    return scheme == 20 ? QFactorRange{1, 100} : QFactorRange{2, 255};
}

inline bool IsKnownScheme(LONG scheme)
{
    for (LONG known : kSchemes)
        if (known == scheme)
            return true;
    return false;
}
