#include "target_search.h"

#include "imgtk32.h"
#include "schemes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// How far a trial lies on the target's side of its boundary (negative: short of it), on
// a scale along which the factor moves it roughly evenly; nullopt when the trial fails.
// A size trial hands its stream to `keep`, a quality trial its preview.
std::optional<double> Margin(ImageTrials& trials, const CompressionSettings& settings, const Target& target,
                             ScopedBlock& keep)
{
    // An identical preview has an infinite PSNR; a finite stand-in keeps interpolation sane.
    constexpr double kFar = 1e3;
    const auto closeness = [](double ssim) { return -std::log(std::max(1.0 - ssim, 1e-12)); };
    switch (target.kind) {
    case TargetKind::Size: {
        const auto size = trials.StreamSize(settings, &keep);
        if (!size)
            return std::nullopt;
        return std::log(target.value) - std::log(static_cast<double>(std::max<LONG>(*size, 1)));
    }
    case TargetKind::Psnr: {
        const auto measured = trials.Measure(settings, kPsnr, &keep);
        if (!measured || !measured->psnr)
            return std::nullopt;
        return std::min(*measured->psnr - target.value, kFar);
    }
    case TargetKind::Ssim: {
        const auto measured = trials.Measure(settings, kSsim, &keep);
        if (!measured || !measured->ssim)
            return std::nullopt;
        return closeness(*measured->ssim) - closeness(target.value);
    }
    }
    return std::nullopt;
}

// The factors of a scheme worth trying, from the best quality or from the smallest
// stream: the first of every run of factors that share a JPEG quality, and so a stream.
std::vector<LONG> DistinctFactors(LONG scheme, bool fromBest)
{
    const QFactorRange range = QFactorRangeOf(scheme);
    std::vector<LONG> factors;
    LONG previous = -1;
    for (LONG i = 0; i <= range.worst - range.best; ++i) {
        const LONG factor = fromBest ? range.best + i : range.worst - i;
        const LONG quality = CodecJpegQuality(scheme, factor);
        if (quality != previous)
            factors.push_back(factor);
        previous = quality;
    }
    return factors;
}

// The end of the scale where a target is easiest to meet: the smallest stream for a
// size, the best quality for a quality. What comes closest when nothing meets it.
CompressionSettings EasiestEnd(CompressionSettings settings, bool sizeTarget)
{
    const QFactorRange range = QFactorRangeOf(settings.format);
    settings.qFactor = sizeTarget ? range.worst : range.best;
    return settings;
}

// One scheme's boundary. Steps t = 0, 1, ... run from the end where the target is
// hardest to meet (best quality for a size, smallest stream for a quality) to the
// easiest, so the steps that meet it follow all that do not; the answer is the first
// step that meets it.
std::optional<TargetOutcome> SearchScheme(ImageTrials& trials, CompressionSettings settings, const Target& target)
{
    const bool sizeTarget = target.kind == TargetKind::Size;
    const std::vector<LONG> factors = DistinctFactors(settings.format, sizeTarget);
    const int steps = static_cast<int>(factors.size());
    const auto at = [&](int step) {
        settings.qFactor = factors[static_cast<std::size_t>(step)];
        return settings;
    };
    int misses = -1;   // the last step known to miss (-1: none tried yet)
    int meets = steps; // the first step known to meet (steps: none found yet)
    // The margins interpolated between; an end kept through two probes in a row has its
    // margin halved (the Illinois rule), so that a bent curve cannot hold the probes
    // against the other end.
    std::optional<double> missMargin, meetMargin;
    int missEndKept = 0;
    int meetEndKept = 0;
    ScopedBlock meetKept; // the stream or preview of the first step known to meet, finished at the end
    // Past as many probes as bisection needs, bisection finishes the search, whatever
    // the curve's shape.
    const int interpolationBudget = std::bit_width(static_cast<unsigned>(steps));
    for (int probes = 0; meets - misses > 1; ++probes) {
        int probe = misses + (meets - misses) / 2;
        if (missMargin && meetMargin && probes < interpolationBudget) {
            const double root = misses + (meets - misses) * -*missMargin / (*meetMargin - *missMargin);
            probe = std::clamp(static_cast<int>(std::ceil(root)), misses + 1, meets - 1);
        }
        ScopedBlock kept;
        const auto margin = Margin(trials, at(probe), target, kept);
        if (margin && *margin >= 0) {
            meets = probe;
            meetMargin = margin;
            meetKept = std::move(kept);
            meetEndKept = 0;
            if (++missEndKept >= 2 && missMargin)
                *missMargin /= 2;
        } else {
            misses = probe;
            missMargin = margin;
            missEndKept = 0;
            if (++meetEndKept >= 2 && meetMargin)
                *meetMargin /= 2;
        }
    }
    const bool met = meets < steps;
    std::optional<Measurement> measured;
    if (!meetKept)
        measured = trials.Measure(met ? at(meets) : EasiestEnd(settings, sizeTarget), kAllMetrics);
    else if (sizeTarget)
        measured = trials.CompleteFromStream(at(meets), meetKept.Get(), kAllMetrics);
    else
        measured = trials.Complete(at(meets), meetKept.Get(), kAllMetrics);
    if (!measured)
        return std::nullopt;
    return TargetOutcome{*measured, met};
}

double QualityOf(const Measurement& measurement, TargetKind kind)
{
    const auto value = kind == TargetKind::Psnr ? measurement.psnr : measurement.ssim;
    return value.value_or(-HUGE_VAL);
}

// Whether `a` serves the target better than `b`: among settings that meet it, the best
// quality under a size and the smallest stream for a quality; among those that do not,
// the one closest to it.
bool Better(const TargetOutcome& a, const TargetOutcome& b, TargetKind kind)
{
    if (a.met != b.met)
        return a.met;
    const bool bySize = (kind == TargetKind::Size) != a.met;
    if (bySize)
        return a.measurement.compressedSize < b.measurement.compressedSize;
    const TargetKind quality = kind == TargetKind::Size ? TargetKind::Ssim : kind;
    return QualityOf(a.measurement, quality) > QualityOf(b.measurement, quality);
}

} // namespace

std::optional<TargetOutcome> SearchTarget(ImageTrials& trials, const CompressionSettings& base,
                                          const std::vector<LONG>& schemes, const Target& target)
{
    std::optional<TargetOutcome> best;
    for (LONG scheme : schemes) {
        CompressionSettings settings = base;
        settings.format = scheme;
        const auto outcome = SearchScheme(trials, settings, target);
        if (outcome && (!best || Better(*outcome, *best, target.kind)))
            best = outcome;
    }
    return best;
}
