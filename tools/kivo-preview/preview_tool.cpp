#include "preview_tool.h"

#include "block_lock.h"
#include "compression_settings.h"
#include "dib_compare.h"
#include "dib_file.h"
#include "image_statistics.h"
#include "preview_pipeline.h"
#include "settings_store.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>

namespace {

const char* const kUsage =
    "Usage: kivo-preview FILE.bmp [--scheme 10|23|21|20] [--qfactor N] [--colorres 0|8|24]\n"
    "                    [--out preview.bmp] [--jpeg out.jpg]\n"
    "       kivo-preview --help | --version\n"
    "\n"
    "Compresses the bitmap with the stored settings, decompresses it at once and prints the\n"
    "Image Information numbers and the preview's PSNR. Options override the stored settings\n"
    "for this run only; they are never written.\n"
    "\n"
    "  --scheme N     10 high, 23 medium, 21 low quality, 20 progressive\n"
    "  --qfactor N    low = best quality: 1..255, 1..100 for scheme 20\n"
    "  --colorres N   colours of the preview: 0 as compressed, 8 for 256 colours, 24\n"
    "  --out PATH     writes the preview as a bitmap file\n"
    "  --jpeg PATH    writes the compressed stream\n"
    "\n"
    "Exit status: 0 done, 1 bad arguments, 2 unreadable image, 3 compression failed,\n"
    "4 an output file could not be written.\n";

const char* const kSeeHelp = " (see kivo-preview --help)\n";

struct Options {
    bool help = false;
    bool version = false;
    std::string input;
    std::optional<LONG> scheme;
    std::optional<LONG> qFactor;
    std::optional<LONG> colorRes;
    std::string previewPath;
    std::string jpegPath;
};

std::optional<LONG> ParseNumber(const std::string& text)
{
    LONG value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::ostream& err)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options.help : options.version) = true;
            return options;
        }
        if (arg.rfind("--", 0) != 0) {
            if (!options.input.empty()) {
                err << "kivo-preview: only one image at a time" << kSeeHelp;
                return std::nullopt;
            }
            options.input = arg;
            continue;
        }
        std::optional<LONG>* number = arg == "--scheme" ? &options.scheme
                                      : arg == "--qfactor" ? &options.qFactor
                                      : arg == "--colorres" ? &options.colorRes
                                                            : nullptr;
        std::string* path = arg == "--out" ? &options.previewPath : arg == "--jpeg" ? &options.jpegPath : nullptr;
        if (!number && !path) {
            err << "kivo-preview: unknown option " << arg << kSeeHelp;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            err << "kivo-preview: " << arg << " needs a value" << kSeeHelp;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (path) {
            *path = value;
            continue;
        }
        *number = ParseNumber(value);
        if (!*number) {
            err << "kivo-preview: " << arg << " needs a whole number, not \"" << value << "\"" << kSeeHelp;
            return std::nullopt;
        }
    }
    if (options.input.empty()) {
        err << "kivo-preview: no image given" << kSeeHelp;
        return std::nullopt;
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

class ScopedDib {
public:
    explicit ScopedDib(HDIB dib) : m_dib(dib) {}
    ~ScopedDib()
    {
        if (m_dib)
            GlobalFree(m_dib);
    }
    ScopedDib(const ScopedDib&) = delete;
    ScopedDib& operator=(const ScopedDib&) = delete;
    HDIB Get() const { return m_dib; }

private:
    HDIB m_dib;
};

} // namespace

int RunPreviewTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = ParseOptions(args, err);
    if (!options)
        return 1;
    if (options->help || options->version) {
        out << (options->help ? kUsage : "kivo-preview " KIVO_VERSION "\n");
        return 0;
    }
    const CompressionSettings settings = SettingsFor(*options);

    const ScopedDib original(ReadDibFile(options->input.c_str()));
    if (!original.Get()) {
        err << "Unable to Read Image File\n";
        return 2;
    }
    NormalizeDibHeader(original.Get());
    const auto originalSize = static_cast<LONG>(GlobalSize(original.Get()));

    LONG compressedSize = 0;
    bool jpegWritten = true;
    const auto writeStream = [&](const BYTE* stream, std::size_t length) {
        if (!options->jpegPath.empty())
            jpegWritten = WriteBytes(options->jpegPath, stream, length);
    };
    // The tool owns the original, so the library may read it where it lies.
    const ScopedDib preview(
        RoundTripDib(original.Get(), settings, &compressedSize, writeStream, FileWrapping::InPlace));
    if (!preview.Get()) {
        err << "Unable to Compress Image.\n";
        return 3;
    }

    // Measuring reads both images while the preview is written out.
    auto psnr = std::async(std::launch::async, [&] { return DibPsnr(original.Get(), preview.Get()); });
    const bool previewWritten = options->previewPath.empty() || WriteBitmapFile(options->previewPath, preview.Get());
    out << "Original Color Resolution: " << OriginalColorCount(original.Get()) << "\n"
        << "Original Size: " << originalSize << "\n"
        << "Compressed Size: " << compressedSize << "\n"
        << "Compressed Size (Percentage): " << CompressedPercentage(originalSize, compressedSize) << "\n"
        << "PSNR: " << PsnrText(psnr.get()) << "\n";

    for (const auto& [written, path] : {std::pair{jpegWritten, options->jpegPath},
                                        std::pair{previewWritten, options->previewPath}})
        if (!written) {
            err << "kivo-preview: cannot write " << path << "\n";
            return 4;
        }
    return 0;
}
