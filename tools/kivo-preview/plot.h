// The sweep as a picture: compressed size across, SSIM up, one curve per scheme, the
// current setting marked. An .svg file is drawn as vectors, a .png file as pixels.
#pragma once

#include "image_trials.h"

#include <optional>
#include <string>
#include <vector>

// The colour of a scheme's curve, "#rrggbb".
inline const char* SchemeColor(LONG scheme)
{
    switch (scheme) {
    case 10: return "#1f77b4";
    case 23: return "#ff7f0e";
    case 21: return "#2ca02c";
    default: return "#d62728";
    }
}

// Draws the plot with the drawing module; an empty string when the file is written, else
// what went wrong, in a phrase.
std::string WritePlot(const std::string& path, const std::vector<Measurement>& sweep,
                      const std::optional<Measurement>& current);
