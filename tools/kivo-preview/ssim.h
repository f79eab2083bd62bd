// The mean structural similarity index of Wang, Bovik, Sheikh and Simoncelli (2004) on
// BT.601 luma: an 11 x 11 Gaussian window of sigma 1.5, K1 = 0.01 and K2 = 0.03 over a
// data range of 255, local variances with the population normalisation. The mean runs
// over the pixels whose whole window lies inside the image; in a dimension shorter than
// the window every pixel counts and the image is mirrored at its edges.
#pragma once

#include "dib.h"
#include "dib_compare.h"

#include <cstdint>
#include <optional>
#include <vector>

// 0.299 R + 0.587 G + 0.114 B for every pixel, unrounded, rows top-down.
struct LumaPlane {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> values;
};

// Nullopt when the DIB cannot be decoded.
std::optional<LumaPlane> DibLuma(HDIB dib);

// The index of two images of the same size, both read row by row as the filter needs
// them: for a single comparison, with no whole plane kept. Nullopt when either cannot
// be decoded or their sizes differ.
std::optional<double> DibSsim(HDIB original, HDIB other);
// The same while the other's rows are still being written: `waitOther` is asked before
// each of its rows is read.
std::optional<double> DibSsim(const DibBgrRows& original, const DibBgrRows& other, const RowWait& waitOther);

// The original's side of the index, filtered once and compared with many previews: two
// floats a pixel kept (luma and local mean), for a comparison that filters three
// quantities instead of four.
class SsimReference {
public:
    explicit SsimReference(LumaPlane original);

    // Nullopt when the DIB cannot be decoded or its size differs. Its luma is made row
    // by row as the filter needs it, never as a whole plane.
    std::optional<double> Compare(HDIB other) const;

private:
    LumaPlane m_original;      // less the filter's centre
    std::vector<float> m_mean; // local means, one per counted pixel
};
