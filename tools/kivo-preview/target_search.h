// Finding the setting that meets a target: the best quality whose stream fits a size,
// or the smallest stream that still reaches a quality. Along one scheme's quality-factor
// scale the stream shrinks and the quality falls as the factor grows, so the boundary is
// bracketed: bisection until both ends of the bracket are known, then each probe placed
// by interpolating between them, with bisection again after as many probes as it needs.
#pragma once

#include "image_trials.h"

#include <vector>

enum class TargetKind { Size, Ssim, Psnr };

struct Target {
    TargetKind kind = TargetKind::Size;
    double value = 0; // bytes, SSIM or dB
};

struct TargetOutcome {
    // The setting chosen or, when none meets the target, the one that comes closest.
    // Measured with every metric.
    Measurement measurement;
    bool met = false;
};

// Searches each scheme in `schemes` (colour resolution and switch from `base`); with
// several, picks the best quality under a size, else the smallest stream. Nullopt when
// no setting can be compressed at all.
std::optional<TargetOutcome> SearchTarget(ImageTrials& trials, const CompressionSettings& base,
                                          const std::vector<LONG>& schemes, const Target& target);
