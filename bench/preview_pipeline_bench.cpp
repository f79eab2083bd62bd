// The whole round trip (MakePreviewDib) on a 24-megapixel 24-bit photo-like image,
// against the same compress + decompress written directly with libjpeg-turbo on the
// same pixels, in the same run. A second part measures the round trip's peak memory in
// a child process, against the image size.
#include "photo.h"
#include "preview_pipeline.h"
#include "ratio_reporter.h"
#include "settings_store.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::size_t Stride()
{
    return static_cast<std::size_t>(DibRowStride(24, kWidth));
}

HDIB Photo()
{
    static HDIB dib = MakePhotoDib(kWidth, kHeight);
    return dib;
}

void StoreSettings(LONG scheme, LONG colorRes)
{
    WriteProgramInt("Compression On", 1);
    WriteProgramInt("Format", static_cast<short>(scheme));
    WriteProgramInt("QFactor", 64);
    WriteProgramInt("ColorRes", static_cast<short>(colorRes));
}

int QualityOf64()
{
    return static_cast<int>(std::lround(100.0 - (64 - 2) * 99.0 / 253.0));
}

// The reference: libjpeg-turbo straight on the DIB's rows, bottom-up as they lie.
void DirectRoundTrip(LONG scheme, bool quantize)
{
    const auto* bits = static_cast<const BYTE*>(GlobalLock(Photo())) + 40;
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* stream = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &stream, &length);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, QualityOf64(), TRUE);
    c.optimize_coding = TRUE;
    c.comp_info[0].h_samp_factor = scheme == 10 ? 1 : 2;
    c.comp_info[0].v_samp_factor = scheme == 10 ? 1 : 2;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bits + (kHeight - 1 - c.next_scanline) * Stride());
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    GlobalUnlock(Photo());

    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, stream, length);
    jpeg_read_header(&d, TRUE);
    if (quantize) {
        d.out_color_space = JCS_RGB;
        d.quantize_colors = TRUE;
        d.desired_number_of_colors = 256;
        d.two_pass_quantize = TRUE;
        d.dither_mode = JDITHER_FS;
    } else {
        d.out_color_space = JCS_EXT_BGR;
    }
    jpeg_start_decompress(&d);
    const std::size_t stride = (d.output_width * d.output_components + 3) & ~std::size_t{3};
    std::vector<BYTE> image(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = image.data() + (d.output_height - 1 - d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::free(stream);
    benchmark::DoNotOptimize(image.data());
}

void Pipeline(benchmark::State& state, LONG scheme, LONG colorRes)
{
    StoreSettings(scheme, colorRes);
    Photo();
    for (auto _ : state) {
        LONG length = 0;
        HDIB preview = MakePreviewDib(Photo(), &length);
        if (!preview)
            state.SkipWithError("MakePreviewDib failed");
        GlobalFree(preview);
    }
}

void Direct(benchmark::State& state, LONG scheme, bool quantize)
{
    Photo();
    for (auto _ : state)
        DirectRoundTrip(scheme, quantize);
}

// Peak resident memory added by one round trip in a fresh child process, in bytes,
// written to `added`; the budget is the original + one copy + the stream + the preview.
void MeasurePeak(LONG colorRes, double& added, double& budget)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        StoreSettings(10, colorRes);
        HDIB original = MakePhotoDib(kWidth, kHeight);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        LONG length = 0;
        HDIB preview = MakePreviewDib(original, &length);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        double result[2] = {static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0,
                            static_cast<double>(GlobalSize(original) + length + GlobalSize(preview))};
        // The original is resident before and after; the budget counts its one copy.
        if (write(pipeEnds[1], result, sizeof result) != sizeof result)
            _exit(1);
        _exit(0);
    }
    double result[2] = {0, 1};
    close(pipeEnds[1]);
    if (read(pipeEnds[0], result, sizeof result) != sizeof result)
        result[0] = -1;
    close(pipeEnds[0]);
    waitpid(pid, nullptr, 0);
    added = result[0];
    budget = result[1];
}

void PeakMemory(benchmark::State& state, LONG colorRes)
{
    double added = 0;
    double budget = 1;
    for (auto _ : state)
        MeasurePeak(colorRes, added, budget);
    state.counters["added_MB"] = added / 1e6;
    state.counters["budget_MB"] = budget / 1e6;
    state.counters["added_per_budget"] = added / budget;
}

// Whole round trips take long: a few iterations, the aggregates of three repetitions.
void TimedCase(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(Direct, Scheme10, 10, false)->Apply(TimedCase);
BENCHMARK_CAPTURE(Pipeline, Scheme10, 10, 24)->Apply(TimedCase);
BENCHMARK_CAPTURE(Direct, Scheme21, 21, false)->Apply(TimedCase);
BENCHMARK_CAPTURE(Pipeline, Scheme21, 21, 24)->Apply(TimedCase);
BENCHMARK_CAPTURE(Direct, Quantized, 10, true)->Apply(TimedCase);
BENCHMARK_CAPTURE(Pipeline, Quantized, 10, 8)->Apply(TimedCase);
BENCHMARK_CAPTURE(PeakMemory, ColorRes24, 24)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(PeakMemory, ColorRes8, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Settings go to a hive of the benchmark's own, never the user's.
    const auto config = std::filesystem::temp_directory_path() / "kivo-bench-config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    return RunWithRatios(argc, argv,
                         {{"Pipeline/Scheme10", "Direct/Scheme10", 1.10},
                          {"Pipeline/Scheme21", "Direct/Scheme21", 1.10},
                          {"Pipeline/Quantized", "Direct/Quantized", 1.15}});
}
