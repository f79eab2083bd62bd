/*
 * Formats one file's FileReport in one of two ways: as Image Information lines with an optional
 * sweep table, or as a single JSON line. Missing metrics become "n/a" in text and null in JSON. An
 * infinite PSNR is printed as "inf dB" in text and stored as null in JSON. SettingsJson and
 * MeasurementJson build the objects for both the result and every sweep row, so the two always
 * carry the same keys.
 */
#include "report.h"

#include "image_statistics.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include <nlohmann/json.hpp>

namespace {

// snprintf truncates anything longer than 31 characters, so callers pass only short numeric
// formats such as "%.2f dB".
std::string Format(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string PsnrText(std::optional<double> psnr)
{
    if (!psnr)
        return "n/a";
    // Identical images give an infinite PSNR, which is printed as a word rather than as a number.
    return std::isinf(*psnr) ? "inf dB" : Format("%.2f dB", *psnr);
}

std::string SsimText(std::optional<double> ssim)
{
    return ssim ? Format("%.4f", *ssim) : "n/a";
}

// A PSNR of identical images is infinite, which JSON cannot hold: null then, as when
// there is none.
nlohmann::json Number(std::optional<double> value)
{
    return value && std::isfinite(*value) ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json SettingsJson(const CompressionSettings& settings)
{
    return {{"compression_on", settings.compressionOn},
            {"scheme", settings.format},
            {"qfactor", settings.qFactor},
            {"colorres", settings.colorRes}};
}

nlohmann::json MeasurementJson(const Measurement& measurement, LONG originalSize)
{
    return {{"settings", SettingsJson(measurement.settings)},
            {"compressed_size", measurement.compressedSize},
            {"percentage", CompressedPercentage(originalSize, measurement.compressedSize)},
            {"psnr_db", Number(measurement.psnr)},
            {"ssim", Number(measurement.ssim)}};
}

const char* TargetName(TargetKind kind)
{
    switch (kind) {
    case TargetKind::Size: return "size";
    case TargetKind::Ssim: return "ssim";
    case TargetKind::Psnr: return "psnr";
    }
    return "";
}

} // namespace

std::string TargetText(const Target& target)
{
    // A size is printed in whole bytes, so 204800 gives "--target-size 204800", while %g keeps a
    // quality target short, so 0.95 gives "--target-ssim 0.95".
    const char* format = target.kind == TargetKind::Size ? "%.0f" : "%g";
    return std::string("--target-") + TargetName(target.kind) + " " + Format(format, target.value);
}

void WriteTextReport(const FileReport& report, bool named, std::ostream& out)
{
    if (named)
        out << "File: " << report.file << "\n";
    if (report.result) {
        const Measurement& result = *report.result;
        out << "Original Color Resolution: " << report.colorCount << "\n"
            << "Original Size: " << report.originalSize << "\n"
            << "Compressed Size: " << result.compressedSize << "\n"
            << "Compressed Size (Percentage): " << CompressedPercentage(report.originalSize, result.compressedSize)
            << "\n"
            << "PSNR: " << PsnrText(result.psnr) << "\n"
            << "SSIM: " << SsimText(result.ssim) << "\n";
        // Scheme and factor are printed only under a target, because only then may they differ
        // from the settings asked for.
        if (report.target)
            out << "Scheme: " << result.settings.format << "\n"
                << "QFactor: " << result.settings.qFactor << "\n"
                << "Target: " << TargetText(*report.target) << (report.targetMet ? " met" : " not met") << "\n";
    }
    if (report.sweep.empty())
        return;
    out << "Sweep:\n"
        << "scheme  qfactor  compressed size  percentage      PSNR    SSIM\n";
    for (const Measurement& row : report.sweep) {
        char line[96];
        // Each value is cast to match its %ld or %lu conversion whatever type LONG is, and PSNR
        // and SSIM are passed as text so that "n/a" fills their columns like a number would.
        std::snprintf(line, sizeof line, "%6ld  %7ld  %15ld  %10lu  %9s  %6s\n", static_cast<long>(row.settings.format),
                      static_cast<long>(row.settings.qFactor), static_cast<long>(row.compressedSize),
                      static_cast<unsigned long>(CompressedPercentage(report.originalSize, row.compressedSize)),
                      PsnrText(row.psnr).c_str(), SsimText(row.ssim).c_str());
        out << line;
    }
}

void WriteJsonReport(const FileReport& report, std::ostream& out)
{
    // File, status and settings are written even when the file failed, so every input yields one
    // line that carries its error.
    nlohmann::json object = {
        {"file", report.file}, {"status", report.status}, {"settings", SettingsJson(report.settings)}};
    if (!report.error.empty())
        object["error"] = report.error;
    if (report.result) {
        object["original_color_resolution"] = report.colorCount;
        object["original_size"] = report.originalSize;
        object["result"] = MeasurementJson(*report.result, report.originalSize);
    }
    if (report.target)
        object["target"] = {
            {"kind", TargetName(report.target->kind)}, {"value", report.target->value}, {"met", report.targetMet}};
    if (!report.sweep.empty()) {
        // The sweep key appears only when at least one sweep row was measured.
        auto& rows = object["sweep"] = nlohmann::json::array();
        for (const Measurement& row : report.sweep)
            rows.push_back(MeasurementJson(row, report.originalSize));
    }
    // Replacement keeps a file name that is not UTF-8 from ending the run.
    out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}
