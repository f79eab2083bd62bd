#include "preview_tool.h"

#include "block_lock.h"
#include "compression_settings.h"
#include "dib_compare.h"
#include "dib_file.h"
#include "image_statistics.h"
#include "preview_pipeline.h"
#include "settings_store.h"
#include "scoped_handle.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <variant>

#include <CLI/CLI.hpp>

namespace {

const char* const kDescription =
    "Compresses a Windows bitmap with the stored compression settings, decompresses it at\n"
    "once and prints the Image Information numbers and the preview's PSNR. Options override\n"
    "the stored settings for this run only; they are never written.";

const char* const kExitStatus =
    "Exit status: 0 done, 1 bad arguments, 2 unreadable image, 3 compression failed,\n"
    "4 an output file could not be written.";

struct Options {
    std::string input;
    std::optional<LONG> scheme;
    std::optional<LONG> qFactor;
    std::optional<LONG> colorRes;
    std::string previewPath;
    std::string jpegPath;
};

// The options, or the exit status when the run ends here: after --help or --version
// (on `out`), or after a one-line error (on `err`).
std::variant<Options, int> ParseOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    CLI::App app{kDescription, "kivo-preview"};
    app.add_option("FILE", options.input, "the bitmap file (.bmp or .dib)")->required();
    app.add_option("--scheme", options.scheme, "10 high, 23 medium, 21 low quality, 20 progressive");
    app.add_option("--qfactor", options.qFactor, "low = best quality: 1..255, 1..100 for scheme 20");
    app.add_option("--colorres", options.colorRes, "colours of the preview: 0 as compressed, 8 for 256, 24");
    app.add_option("--out", options.previewPath, "writes the preview as a bitmap file");
    app.add_option("--jpeg", options.jpegPath, "writes the compressed stream");
    app.set_version_flag("--version", "kivo-preview " KIVO_VERSION);
    app.footer(kExitStatus);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        err << "kivo-preview: " << error.what() << " (see kivo-preview --help)\n";
        return 1;
    }
    return options;
}

bool WriteBytes(std::ofstream& file, const BYTE* data, std::size_t size)
{
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

bool WriteBytes(const std::string& path, const BYTE* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return WriteBytes(file, data, size) && file.flush();
}

// Writes a packed DIB as a bitmap file: a file header, then header, table and rows
// straight from the block.
bool WriteBitmapFile(const std::string& path, HDIB dib)
{
    BlockLock lock(dib);
    if (!IsWellFormedDib(lock.Data(), lock.Size()) || !IsInfoHeader(lock.Data()))
        return false;
    const auto bitsOffset = static_cast<std::size_t>(DibFindBits(lock.Data()) - lock.Data());
    const std::size_t size = std::min<std::size_t>(lock.Size(), bitsOffset + DibImageSize(lock.Data()));
    BYTE header[kFileHeaderSize];
    WriteBitmapFileHeader(header, static_cast<DWORD>(kFileHeaderSize + size),
                          static_cast<DWORD>(kFileHeaderSize + bitsOffset));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return WriteBytes(file, header, sizeof header) && WriteBytes(file, lock.Data(), size) && file.flush();
}

std::string PsnrText(std::optional<double> psnr)
{
    char text[32] = "n/a";
    if (psnr && std::isinf(*psnr))
        std::snprintf(text, sizeof text, "inf dB");
    else if (psnr)
        std::snprintf(text, sizeof text, "%.2f dB", *psnr);
    return text;
}

CompressionSettings SettingsFor(const Options& options)
{
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    CompressionSettings settings = ReadCompressionSettings();
    settings.format = options.scheme.value_or(settings.format);
    settings.qFactor = options.qFactor.value_or(settings.qFactor);
    settings.colorRes = options.colorRes.value_or(settings.colorRes);
    return settings;
}

} // namespace

int RunPreviewTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = ParseOptions(args, out, err);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);
    // The store is read (and missing values written back) while the image is read.
    auto stored = std::async(std::launch::async | std::launch::deferred, [&] { return SettingsFor(options); });
    const ScopedBlock original(ReadDibFile(options.input.c_str()));
    const CompressionSettings settings = stored.get();
    if (!original.Get()) {
        err << "Unable to Read Image File\n";
        return 2;
    }
    NormalizeDibHeader(original.Get());
    const auto originalSize = static_cast<LONG>(GlobalSize(original.Get()));

    LONG compressedSize = 0;
    bool jpegWritten = true;
    const auto writeStream = [&](const BYTE* stream, std::size_t length) {
        if (!options.jpegPath.empty())
            jpegWritten = WriteBytes(options.jpegPath, stream, length);
    };
    // The tool owns the original, so the library may read it where it lies.
    const ScopedBlock preview(
        RoundTripDib(original.Get(), settings, &compressedSize, writeStream, FileWrapping::InPlace));
    if (!preview.Get()) {
        err << "Unable to Compress Image.\n";
        return 3;
    }

    // Measuring reads both images while the preview is written out (one after the other
    // when no thread can be had).
    auto psnr = std::async(std::launch::async | std::launch::deferred,
                           [&] { return DibPsnr(original.Get(), preview.Get()); });
    const bool previewWritten = options.previewPath.empty() || WriteBitmapFile(options.previewPath, preview.Get());
    out << "Original Color Resolution: " << OriginalColorCount(original.Get()) << "\n"
        << "Original Size: " << originalSize << "\n"
        << "Compressed Size: " << compressedSize << "\n"
        << "Compressed Size (Percentage): " << CompressedPercentage(originalSize, compressedSize) << "\n"
        << "PSNR: " << PsnrText(psnr.get()) << "\n";

    for (const auto& [written, path] : {std::pair{jpegWritten, options.jpegPath},
                                        std::pair{previewWritten, options.previewPath}})
        if (!written) {
            err << "kivo-preview: cannot write " << path << "\n";
            return 4;
        }
    return 0;
}
