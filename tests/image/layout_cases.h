// Bitmap files of every layout today's tools write, each with the colours it must show:
// header kinds and sizes, bit depths, colour masks, run-length data, top-down rows, odd
// widths, a colour table in a 24-bit file and a gap before the rows.
#pragma once

#include "test_support.h"

#include <array>
#include <ostream>

using Bgr = std::array<std::uint8_t, 3>;

struct LayoutCase {
    std::string name;
    Bytes file;
    int width = 0;
    int height = 0;            // as shown
    std::vector<Bgr> expected; // top-down, width × height
    LONG colorCount = 0;       // what Image Info reports as the colour resolution
    std::size_t dibSize = 0;   // the block the reader makes: no file header, no gap
};

const std::vector<LayoutCase>& LayoutCases();

inline void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}
