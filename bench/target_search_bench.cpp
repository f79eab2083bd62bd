// kivo-preview's target searches on a 24-megapixel photo-like image, each against one
// round trip of the same image with the same settings in the same run. Every search
// starts afresh, as a run of the tool does: nothing is kept between iterations.
#include "image_trials.h"
#include "photo.h"
#include "ratio_reporter.h"
#include "scoped_handle.h"
#include "target_search.h"

namespace {

HDIB Photo()
{
    static HDIB dib = MakePhotoDib(6000, 4000);
    return dib;
}

// Scheme 10 at the stored defaults' quality factor, for each colour resolution.
CompressionSettings SettingsFor(LONG colorRes)
{
    return CompressionSettings{128, 10, colorRes, 1};
}

void RoundTrip(benchmark::State& state, LONG colorRes)
{
    Photo();
    for (auto _ : state) {
        LONG length = 0;
        const ScopedBlock preview(RoundTripDib(Photo(), SettingsFor(colorRes), &length, {}, CodecForm::PackedDib));
        if (!preview)
            state.SkipWithError("the round trip failed");
    }
}

void Search(benchmark::State& state, LONG colorRes, Target target)
{
    Photo();
    for (auto _ : state) {
        ImageTrials trials(Photo(), ImageTrials::Comparisons::Many);
        const auto outcome = SearchTarget(trials, SettingsFor(colorRes), {10}, target);
        if (!outcome || !outcome->met)
            state.SkipWithError("the target was not met");
    }
}

// A search is long: one iteration, the aggregates of three repetitions.
void TimedCase(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

// Targets inside the scale, away from factor 128 where a search might start.
BENCHMARK_CAPTURE(RoundTrip, Colors256, 8)->Apply(TimedCase);
BENCHMARK_CAPTURE(Search, SizeColors256, 8, Target{TargetKind::Size, 2e6})->Apply(TimedCase);
BENCHMARK_CAPTURE(Search, SsimColors256, 8, Target{TargetKind::Ssim, 0.7})->Apply(TimedCase);
BENCHMARK_CAPTURE(Search, PsnrColors256, 8, Target{TargetKind::Psnr, 25.5})->Apply(TimedCase);
BENCHMARK_CAPTURE(RoundTrip, FullColor, 24)->Apply(TimedCase);
BENCHMARK_CAPTURE(Search, SizeFullColor, 24, Target{TargetKind::Size, 2e6})->Apply(TimedCase);
BENCHMARK_CAPTURE(Search, SsimFullColor, 24, Target{TargetKind::Ssim, 0.93})->Apply(TimedCase);
BENCHMARK_CAPTURE(Search, PsnrFullColor, 24, Target{TargetKind::Psnr, 36})->Apply(TimedCase);

} // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"Search/SizeColors256", "RoundTrip/Colors256", 8.0},
                          {"Search/SsimColors256", "RoundTrip/Colors256", 8.0},
                          {"Search/PsnrColors256", "RoundTrip/Colors256", 8.0},
                          {"Search/SizeFullColor", "RoundTrip/FullColor", 8.0},
                          {"Search/SsimFullColor", "RoundTrip/FullColor", 8.0},
                          {"Search/PsnrFullColor", "RoundTrip/FullColor", 8.0}});
}
