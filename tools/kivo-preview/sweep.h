// The size-quality trade-off of every scheme over its quality-factor scale.
#pragma once

#include "image_trials.h"

#include <vector>

// The factors a sweep tries for a scheme: evenly spread from best to worst, both ends included.
std::vector<LONG> SweepQFactors(LONG scheme);

// Every scheme at each of its sweep's factors, with every metric, scheme by scheme in
// rising factor order; settings that fail are left out.
std::vector<Measurement> RunSweep(ImageTrials& trials, const CompressionSettings& base);
