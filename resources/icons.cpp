/*
 * Draws two icons procedurally, each at 32 and 16 pixels. Every pixel is mapped onto a 32-unit
 * design grid and coloured by geometric tests there, so one description serves any size; pixels
 * that no test claims stay 0, fully transparent.
 */
#include "icons.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

// A small landscape photograph (sky, sun, hills) with a pair of arrows pressing on its
// sides: a picture being compressed. `size` pixels square, drawn at any size.
IconImage Landscape(int size)
{
    IconImage image{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), 0)};
    // At size 16 the unit is 0.5, so pixel 3 samples grid position 6.
    const double unit = size / 32.0;
    auto at = [&](int x, int y) -> std::uint32_t& { return image.argb[static_cast<std::size_t>(y * size + x)]; };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double fx = x / unit;
            const double fy = y / unit;
            const bool inPhoto = fx >= 5 && fx < 27 && fy >= 6 && fy < 26;
            if (!inPhoto)
                continue;
            const bool frame = fx < 6 || fx >= 26 || fy < 7 || fy >= 25;
            // The hill line sits at 19 at both photo edges and rises to 15 at fx 16, where the
            // sine peaks.
            const double hill = 19 - 4 * std::sin((fx - 5) / 22.0 * 3.14159);
            const double sunDistance = std::hypot(fx - 21, fy - 11.5);
            // Later tests overwrite earlier ones: sky, then sun, then hill, then the one-unit
            // frame.
            std::uint32_t colour = Argb(255, 96, 160, 232); // sky
            if (sunDistance < 2.6)
                colour = Argb(255, 255, 214, 64);
            if (fy >= hill)
                colour = Argb(255, 56, 150, 72);
            if (frame)
                colour = Argb(255, 40, 40, 48);
            at(x, y) = colour;
        }
    // Arrows at the left and right edges, pointing inwards.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double fx = x / unit;
            const double fy = y / unit;
            const double dy = std::abs(fy - 16);
            // Each arrow is a triangle with its apex at grid x 0.5 or 31.5, widening to just under
            // 4.5 units either side of y 16; the pair mirror about x 16 and stay outside the
            // photo.
            const bool left = fx < 5 && dy <= fx - 0.5 && dy < 4.5;
            const bool right = fx >= 27 && dy <= 31.5 - fx && dy < 4.5;
            if (left || right)
                at(x, y) = Argb(255, 208, 48, 40);
        }
    return image;
}

// A sheet of paper with a folded corner and lines of text.
IconImage Document(int size)
{
    IconImage image{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), 0)};
    const double unit = size / 32.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double fx = x / unit;
            const double fy = y / unit;
            // The last test cuts off the top-right corner above the diagonal from (19,3) to
            // (26,10), leaving the fold.
            if (fx < 6 || fx >= 26 || fy < 3 || fy >= 29 || fx - 19 > fy - 3 + 0.5)
                continue;
            const bool edge = fx < 7 || fx >= 25 || fy < 4 || fy >= 28 || std::abs((fx - 19) - (fy - 3)) < 1;
            // Text rows are the grid rows whose integer part is 10, 13, 16, 19 or 22, from x 9 to
            // 23.
            const bool line = fy >= 10 && fy < 25 && static_cast<int>(fy) % 3 == 1 && fx >= 9 && fx < 23;
            image.argb[static_cast<std::size_t>(y * size + x)] = edge   ? Argb(255, 60, 60, 70)
                                                                 : line ? Argb(255, 120, 130, 160)
                                                                        : Argb(255, 250, 250, 245);
        }
    return image;
}

} // namespace

IconResource ApplicationIcon()
{
    return {{Landscape(32), Landscape(16)}};
}

IconResource SecondIcon()
{
    return {{Document(32), Document(16)}};
}
