#include "preview_tool.h"

#include "block_lock.h"
#include "byte_order.h"
#include "dib_compare.h"
#include "dib_file.h"
#include "image_statistics.h"
#include "preview_pipeline.h"
#include "settings_store.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>

namespace {

const char* const kUsage =
    "Usage: kivo-preview FILE.bmp [--scheme 10|23|21|20] [--qfactor N] [--colorres 0|8|24]\n"
    "                    [--out preview.bmp] [--jpeg out.jpg]\n";

struct Options {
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
        if (arg.rfind("--", 0) != 0) {
            if (!options.input.empty()) {
                err << "kivo-preview: only one image at a time\n";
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
            err << "kivo-preview: unknown option " << arg << "\n";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            err << "kivo-preview: " << arg << " needs a value\n";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (path) {
            *path = value;
            continue;
        }
        *number = ParseNumber(value);
        if (!*number) {
            err << "kivo-preview: " << arg << " needs a whole number, not \"" << value << "\"\n";
            return std::nullopt;
        }
    }
    if (options.input.empty()) {
        err << "kivo-preview: no image given\n";
        return std::nullopt;
    }
    return options;
}

bool WriteBytes(const std::string& path, const BYTE* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file.flush());
}

// Writes a packed DIB as a bitmap file: a file header, then header, table and rows.
bool WriteBitmapFile(const std::string& path, HDIB dib)
{
    BlockLock lock(dib);
    if (!IsWellFormedDib(lock.Data(), lock.Size()) || !IsInfoHeader(lock.Data()))
        return false;
    const auto bitsOffset = static_cast<std::size_t>(DibFindBits(lock.Data()) - lock.Data());
    const std::size_t size = std::min<std::size_t>(lock.Size(), bitsOffset + DibImageSize(lock.Data()));
    std::vector<BYTE> file(kFileHeaderSize + size);
    WriteLE16(file.data(), kBitmapFileType);
    WriteLE32(file.data() + 2, static_cast<DWORD>(file.size()));
    WriteLE32(file.data() + 10, static_cast<DWORD>(kFileHeaderSize + bitsOffset));
    std::copy(lock.Data(), lock.Data() + size, file.begin() + kFileHeaderSize);
    return WriteBytes(path, file.data(), file.size());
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
    if (!options) {
        err << kUsage;
        return 1;
    }
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    LoadCompressionSettings();
    if (options->scheme)
        compressionSettings.format = *options->scheme;
    if (options->qFactor)
        compressionSettings.qFactor = *options->qFactor;
    if (options->colorRes)
        compressionSettings.colorRes = *options->colorRes;

    const ScopedDib original(ReadDibFile(options->input.c_str()));
    if (!original.Get()) {
        err << "Unable to Read Image File\n";
        return 2;
    }
    NormalizeDibHeader(original.Get());

    LONG compressedSize = 0;
    bool jpegWritten = true;
    const ScopedDib preview(RoundTripDib(original.Get(), &compressedSize, [&](const BYTE* stream, std::size_t length) {
        if (!options->jpegPath.empty())
            jpegWritten = WriteBytes(options->jpegPath, stream, length);
    }));
    if (!preview.Get()) {
        err << "Unable to Compress Image.\n";
        return 3;
    }

    const auto originalSize = static_cast<LONG>(GlobalSize(original.Get()));
    out << "Original Color Resolution: " << OriginalColorCount(original.Get()) << "\n"
        << "Original Size: " << originalSize << "\n"
        << "Compressed Size: " << compressedSize << "\n"
        << "Compressed Size (Percentage): " << CompressedPercentage(originalSize, compressedSize) << "\n";
    const auto psnr = DibPsnr(original.Get(), preview.Get());
    char text[32] = "n/a";
    if (psnr && std::isinf(*psnr))
        std::snprintf(text, sizeof text, "inf dB");
    else if (psnr)
        std::snprintf(text, sizeof text, "%.2f dB", *psnr);
    out << "PSNR: " << text << "\n";

    if (!jpegWritten) {
        err << "kivo-preview: cannot write " << options->jpegPath << "\n";
        return 4;
    }
    if (!options->previewPath.empty() && !WriteBitmapFile(options->previewPath, preview.Get())) {
        err << "kivo-preview: cannot write " << options->previewPath << "\n";
        return 4;
    }
    return 0;
}
