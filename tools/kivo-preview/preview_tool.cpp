/*
 * Runs the preview tool over its input files: options are parsed, the stored compression settings
 * are read once in the background and shared, and each file becomes a batch job whose report is
 * handed to a printing callback. For each file the image is read and a setting chosen, from the
 * store and the options or by a search for a target. That setting's round trip is then measured,
 * with its outputs written, and an optional sweep and plot follow. Each failure raises the file's
 * status, and the worst status over all files is the exit code.
 */
#include "preview_tool.h"

#include "batch.h"
#include "dib_file.h"
#include "image_statistics.h"
#include "output_files.h"
#include "plot.h"
#include "schemes.h"
#include "scoped_handle.h"
#include "settings_store.h"
#include "sweep.h"
#include "tool_options.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <ostream>
#include <thread>

namespace {

// Settings from the store, each overridden by the matching option when one is given.
CompressionSettings SettingsFor(const Options& options)
{
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    CompressionSettings settings = ReadCompressionSettings();
    // The store's database is closed again; what it took from the heap goes back.
    malloc_trim(0);
    settings.format = options.scheme.value_or(settings.format);
    settings.qFactor = options.qFactor.value_or(settings.qFactor);
    settings.colorRes = options.colorRes.value_or(settings.colorRes);
    return settings;
}

std::string Describe(const Measurement& measurement)
{
    char text[160];
    // Missing metrics print as 0; snprintf cuts a line that would not fit rather than overrun the
    // buffer.
    std::snprintf(text, sizeof text, "scheme %ld, qfactor %ld (%ld bytes, PSNR %.2f dB, SSIM %.4f)",
                  static_cast<long>(measurement.settings.format), static_cast<long>(measurement.settings.qFactor),
                  static_cast<long>(measurement.compressedSize), measurement.psnr.value_or(0),
                  measurement.ssim.value_or(0));
    return text;
}

void Fail(FileReport& report, int status, std::string error)
{
    // The error kept is that of the highest status: a later failure replaces it only when its
    // status is at least as high, e.g. a 4 after a 5 is dropped, while a 4 after a 4 replaces the
    // message.
    if (status < report.status)
        return;
    report.status = status;
    report.error = std::move(error);
}

// The chosen setting's round trip again, handing the stream and the preview to the files asked for.
std::optional<Measurement> WriteOutputs(const Options& options, ImageTrials& trials,
                                        const CompressionSettings& settings, FileReport& report)
{
    // Both start true, so an output not asked for never counts as failed.
    bool jpegWritten = true;
    bool previewWritten = true;
    // With no preview file asked for, an empty PreviewReader is passed; otherwise the bitmap is
    // written on the reader's own thread while the rows are decoded.
    const auto measured = trials.Measure(
        settings, kAllMetrics,
        [&](const BYTE* stream, std::size_t length) {
            if (!options.jpegPath.empty())
                jpegWritten = WriteBytes(options.jpegPath, stream, length);
        },
        options.previewPath.empty()
            ? PreviewReader{}
            : [&](const BYTE* preview, std::size_t length,
                  const RowWait&
                      wait) { previewWritten = WriteBitmapFileFollowing(options.previewPath, preview, length, wait); });
    // Write failures count only when the round trip succeeded; otherwise ProcessFile reports the
    // failure to compress, status 3.
    for (const auto& [written, path] :
         {std::pair{jpegWritten, options.jpegPath}, std::pair{previewWritten, options.previewPath}})
        if (measured && !written)
            Fail(report, 4, "kivo-preview: cannot write " + path);
    return measured;
}

FileReport ProcessFile(const Options& options, const std::string& path,
                       const std::shared_future<CompressionSettings>& stored)
{
    FileReport report;
    report.file = path;
    report.target = options.target;
    // The store is read (and missing values written back) while the image is read.
    const ScopedBlock original(ReadDibFile(path.c_str()));
    // Waits for the shared read of the store; every file's job takes the same settings from it.
    report.settings = stored.get();
    if (!original) {
        Fail(report, 2, "Unable to Read Image File");
        return report;
    }
    NormalizeDibHeader(original.Get());
    report.colorCount = OriginalColorCount(original.Get());
    report.originalSize = static_cast<LONG>(GlobalSize(original.Get()));
    // Several settings will be measured against this image when there is a target search, a sweep
    // or a plot, so the original's side of the SSIM is kept.
    const bool searching = options.target || options.sweep || !options.plotPath.empty();
    ImageTrials trials(original.Get(), searching ? ImageTrials::Comparisons::Many : ImageTrials::Comparisons::One);

    CompressionSettings chosen = report.settings;
    if (options.target) {
        // With autoScheme every scheme is searched, else only the stored one.
        const std::vector<LONG> schemes = options.autoScheme ? std::vector<LONG>(kSchemes.begin(), kSchemes.end())
                                                             : std::vector<LONG>{report.settings.format};
        // A missed target still yields its closest result, which is reported, and its outputs are
        // written; with no outcome at all, chosen stays the stored setting.
        if (const auto outcome = SearchTarget(trials, report.settings, schemes, *options.target)) {
            report.result = outcome->measurement;
            report.targetMet = outcome->met;
            chosen = outcome->measurement.settings;
            if (!outcome->met)
                Fail(report, 5,
                     "kivo-preview: no setting meets " + TargetText(*options.target) +
                         "; closest: " + Describe(outcome->measurement));
        }
    }
    // Outputs asked for redo the chosen setting's round trip; with a target and no outputs the
    // search's result stands, and otherwise the setting is measured once.
    if (!options.previewPath.empty() || !options.jpegPath.empty())
        report.result = WriteOutputs(options, trials, chosen, report);
    else if (!options.target)
        report.result = trials.Measure(chosen, kAllMetrics);
    if (!report.result) {
        Fail(report, 3, "Unable to Compress Image.");
        return report;
    }
    // The sweep and the plot's marked point are taken around the stored setting, not the chosen
    // one.
    if (options.sweep || !options.plotPath.empty())
        report.sweep = RunSweep(trials, report.settings);
    if (!options.plotPath.empty()) {
        const std::string error =
            WritePlot(options.plotPath, report.sweep, trials.Measure(report.settings, kAllMetrics));
        if (!error.empty())
            Fail(report, 4, "kivo-preview: " + error);
    }
    return report;
}

} // namespace

int RunPreviewTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressBar)
{
    const auto parsed = ParseOptions(args, out, err);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);
    const std::shared_future<CompressionSettings> stored =
        std::async(std::launch::async | std::launch::deferred, [&] { return SettingsFor(options); }).share();
    const bool several = options.inputs.size() > 1;
    // A jobs value of 0 means one per hardware thread, and at least one, since
    // hardware_concurrency may report 0.
    const unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    int worst = 0;
    bool first = true;
    RunBatch(
        options.inputs.size(), jobs,
        [&](std::size_t index) { return ProcessFile(options, options.inputs[index], stored); },
        [&](const FileReport& report) {
            worst = std::max(worst, report.status);
            if (!report.error.empty())
                err << (several ? report.file + ": " : "") << report.error << "\n";
            if (options.json) {
                WriteJsonReport(report, out);
            } else if (report.result) {
                // Text reports after the first are set apart by a blank line, and a file without a
                // result prints no text report.
                if (!std::exchange(first, false))
                    out << "\n";
                WriteTextReport(report, several, out);
            }
        },
        progressBar ? &err : nullptr);
    // The exit status is the highest status of any file, 0 when every file succeeds.
    return worst;
}
