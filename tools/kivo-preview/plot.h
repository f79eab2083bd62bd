// The sweep as a picture: compressed size across, SSIM up, one curve per scheme, the
// current setting marked. An .svg file is drawn as vectors, a .png file as pixels.
#pragma once

#include "image_trials.h"

#include <optional>
#include <string>
#include <vector>

// The colour of a scheme's curve, "#rrggbb".
const char* SchemeColor(LONG scheme);

// False when the file cannot be written.
bool WritePlot(const std::string& path, const std::vector<Measurement>& sweep,
               const std::optional<Measurement>& current);
