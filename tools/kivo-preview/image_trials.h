// One image tried with many settings: each round trip's size and quality, kept so that
// a setting is never tried twice, with what does not change between trials (the decoded
// original, its luma and the original's side of the SSIM) worked out once.
#pragma once

#include "compression_settings.h"
#include "preview_pipeline.h"
#include "scoped_handle.h"
#include "ssim.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

enum Metric : unsigned { kPsnr = 1, kSsim = 2, kAllMetrics = kPsnr | kSsim };

// Reads a preview while it is decoded, on a thread of its own: the packed DIB (header
// and colour table written) and the wait to call before each row is read.
using PreviewReader = std::function<void(const BYTE* image, std::size_t length, const RowWait& wait)>;

struct Measurement {
    CompressionSettings settings{};
    LONG compressedSize = 0;
    std::optional<double> psnr; // dB; infinity for identical pixels
    std::optional<double> ssim;
};

class ImageTrials {
public:
    // How many settings will have their SSIM measured: for one, it is worked out alone
    // and nothing is kept; for many, the original's side (two floats a pixel) is kept.
    enum class Comparisons { One, Many };

    // The original stays the caller's and must outlive this object.
    explicit ImageTrials(HDIB original, Comparisons expected = Comparisons::One);

    // Compression alone: the stream's length, or nullopt when compression fails. With
    // `keep`, a new stream is handed over, so that CompleteFromStream can finish the
    // round trip later without compressing again.
    std::optional<LONG> StreamSize(const CompressionSettings& settings, ScopedBlock* keep = nullptr);
    // The round trip with the metrics asked for; nullopt when it fails. With `keep`, a
    // new round trip's preview is handed over, so that Complete can add metrics later
    // without another round trip. A setting whose stream comes out byte for byte like
    // that of another already measured (neighbouring factors often share a JPEG
    // quality) takes that one's figures without being decompressed.
    std::optional<Measurement> Measure(const CompressionSettings& settings, unsigned metrics,
                                       ScopedBlock* keep = nullptr);
    // Adds the metrics asked for to a setting measured before, from its kept preview.
    std::optional<Measurement> Complete(const CompressionSettings& settings, HDIB preview, unsigned metrics);
    // The round trip of a setting compressed before, from its kept stream; with `keep`,
    // the preview is handed over.
    std::optional<Measurement> CompleteFromStream(const CompressionSettings& settings, HGLOBAL stream, unsigned metrics,
                                                  ScopedBlock* keep = nullptr);
    // The same, not kept, handing out the stream and the preview on the way (for the
    // files a run writes).
    std::optional<Measurement> Measure(const CompressionSettings& settings, unsigned metrics,
                                       const StreamObserver& onStream, const PreviewReader& readPreview,
                                       ScopedBlock* keep = nullptr);

private:
    struct Known {
        std::optional<Measurement> measurement; // nullopt: the setting fails
        unsigned metrics = 0;                   // which of them are in it
        bool roundTripped = false;
        std::uint64_t streamHash = 0; // once compressed here
    };
    using Key = std::tuple<LONG, LONG, LONG, LONG>;
    static Key KeyOf(const CompressionSettings& settings);
    void AddMetrics(HDIB preview, unsigned metrics, Measurement& measurement);
    // Makes a preview, telling the rows as they come.
    using Decoder = std::function<HDIB(const RowsObserver&)>;
    static Decoder FromStream(HGLOBAL stream, LONG colorRes);
    // A progressive stream decodes several times slower than the others, through a
    // whole-image buffer.
    static bool DecodesSlowly(const CompressionSettings& settings);
    // Makes a preview with `decode`, working out the metrics asked for into `measurement`
    // as the rows come, with `readPreview` reading it meanwhile; null when it fails.
    ScopedBlock DecodeMeasuring(const Decoder& decode, unsigned metrics, Measurement& measurement,
                                const PreviewReader& readPreview);
    struct RoundTrip {
        ScopedBlock stream;  // null when compression fails
        ScopedBlock preview; // null when either fails
    };
    // Compresses measurement.settings (filling in the length, and showing the stream to
    // `onStream`) and makes the preview, measured as it comes.
    RoundTrip RoundTripMeasuring(Measurement& measurement, unsigned metrics, const StreamObserver& onStream,
                                 const PreviewReader& readPreview);
    // Another setting with the same stream, decompressed the same way, measured with the
    // metrics asked for; null when there is none.
    const Known* TwinOf(const CompressionSettings& settings, const Known& known, unsigned metrics) const;

    HDIB m_original;
    void CollectReference();

    bool m_ssimAlone; // the next SSIM is worked out alone
    std::future<std::unique_ptr<SsimReference>> m_buildingSsim;
    std::unique_ptr<SsimReference> m_ssim; // from m_buildingSsim, or built when first needed
    bool m_ssimUnavailable = false;
    std::map<Key, Known> m_known;
};
