// The size-quality trade-off of every scheme over its quality-factor scale.
#pragma once

#include "image_trials.h"

#include <vector>

// Every scheme at 12 factors evenly spread over its scale, both ends included, with
// every metric, scheme by scheme in rising factor order; settings that fail are left out.
std::vector<Measurement> RunSweep(ImageTrials& trials, const CompressionSettings& base);
