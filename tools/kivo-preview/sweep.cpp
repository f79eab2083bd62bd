/*
 * Builds the sweep table by starting from the base settings and measuring each scheme in kSchemes
 * order at twelve quality factors with all metrics. Trials that fail are skipped, so the table can
 * hold fewer rows than schemes times twelve.
 */
#include "sweep.h"

#include "schemes.h"

namespace {

constexpr int kPointsPerScheme = 12;

std::vector<LONG> SweepQFactors(LONG scheme)
{
    const QFactorRange range = QFactorRangeOf(scheme);
    std::vector<LONG> factors;
    for (int i = 0; i < kPointsPerScheme; ++i)
        factors.push_back(range.best + (range.worst - range.best) * i / (kPointsPerScheme - 1));
    return factors;
}

} // namespace

std::vector<Measurement> RunSweep(ImageTrials& trials, const CompressionSettings& base)
{
    std::vector<Measurement> rows;
    for (LONG scheme : kSchemes)
        for (LONG qFactor : SweepQFactors(scheme)) {
            CompressionSettings settings = base;
            settings.format = scheme;
            settings.qFactor = qFactor;
            if (const auto measured = trials.Measure(settings, kAllMetrics))
                rows.push_back(*measured);
        }
    return rows;
}
