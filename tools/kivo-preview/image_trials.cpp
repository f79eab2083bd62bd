/*
 * Measures compression settings against one original DIB: the compressed size and, on request, the
 * PSNR and SSIM of the decoded result. Results are cached in m_known per key of compression flag,
 * format, quality factor and colour resolution, with a bitmask of metrics held and a hash of the
 * stream. A setting is compressed or decoded again only for metrics it lacks, and one whose stream
 * matches a round-tripped twin takes the twin's metrics. A round trip compresses, then decodes
 * through DecodeMeasuring, where comparisons and a preview reader follow the decoded rows through
 * a RowGate. SSIM is worked out directly for a lone comparison and otherwise against a reference
 * built once.
 */
#include "image_trials.h"

#include "block_lock.h"
#include "dib_compare.h"
#include "row_gate.h"
#include "schemes.h"
#include "scoped_handle.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

namespace {

// FNV-1a: telling streams apart needs no more than this.
std::uint64_t HashOf(HGLOBAL block, std::size_t length)
{
    BlockLock bytes(block);
    std::uint64_t hash = 14695981039346656037ull;
    // Only bytes inside the block are hashed, even if length runs past it.
    for (std::size_t i = 0; i < std::min(length, bytes.Size()); ++i)
        hash = (hash ^ bytes.Data()[i]) * 1099511628211ull;
    return hash;
}

std::unique_ptr<SsimReference> BuildReference(HDIB original)
{
    auto luma = DibLuma(original);
    // Null when DibLuma yields nothing; callers then record SSIM as unavailable.
    return luma ? std::make_unique<SsimReference>(std::move(*luma)) : nullptr;
}

} // namespace

ImageTrials::ImageTrials(HDIB original, Comparisons expected)
    : m_original(original), m_ssimAlone(expected == Comparisons::One)
{
    // The reference is built on the other core while the first settings compress; both
    // only read the original (one after the other when no thread can be had).
    if (expected == Comparisons::Many)
        m_buildingSsim = std::async(std::launch::async | std::launch::deferred, BuildReference, original);
}

void ImageTrials::CollectReference()
{
    // get() empties the future, so the reference is collected at most once. A null result stops
    // later attempts to build it.
    m_ssim = m_buildingSsim.get();
    m_ssimUnavailable = !m_ssim;
}

ImageTrials::Key ImageTrials::KeyOf(const CompressionSettings& settings)
{
    // Settings equal in these four fields share one cache entry.
    return {settings.compressionOn, settings.format, settings.qFactor, settings.colorRes};
}

std::optional<LONG> ImageTrials::StreamSize(const CompressionSettings& settings, ScopedBlock* keep)
{
    Known& known = m_known[KeyOf(settings)];
    // A round-tripped entry with no measurement is a known failure and gives nullopt without
    // compressing again.
    if (known.measurement || known.roundTripped)
        return known.measurement ? std::optional(known.measurement->compressedSize) : std::nullopt;
    LONG length = 0;
    ScopedBlock stream(CompressDib(m_original, settings, &length, CodecForm::PackedDib));
    if (!stream) {
        known.roundTripped = true; // a setting that cannot compress cannot round-trip
        return std::nullopt;
    }
    known.measurement = Measurement{settings, length, {}, {}};
    known.streamHash = HashOf(stream.Get(), static_cast<std::size_t>(length));
    // The stream goes to the caller to decode. Otherwise the block goes out of scope here, and
    // only its size and hash stay.
    if (keep)
        *keep = std::move(stream);
    return length;
}

std::optional<Measurement> ImageTrials::Measure(const CompressionSettings& settings, unsigned metrics,
                                                ScopedBlock* keep)
{
    Known& known = m_known[KeyOf(settings)];
    // Served from cache once round-tripped, if it failed or already holds every requested metric
    // bit.
    if (known.roundTripped && (!known.measurement || (known.metrics & metrics) == metrics))
        return known.measurement;
    // A slow-decoding format is never sized on its own: its round trip compresses while a quick
    // preview is made.
    if (!known.measurement && DecodesSlowly(settings)) {
        Measurement measurement{settings, 0, {}, {}};
        RoundTrip trip = RoundTripMeasuring(measurement, metrics, {}, {});
        known.roundTripped = true;
        if (!trip.stream || !trip.preview)
            return std::nullopt;
        known.measurement = measurement;
        known.metrics = metrics;
        known.streamHash = HashOf(trip.stream.Get(), static_cast<std::size_t>(measurement.compressedSize));
        if (keep)
            *keep = std::move(trip.preview);
        return known.measurement;
    }
    if (!known.measurement) {
        ScopedBlock stream;
        if (!StreamSize(settings, &stream))
            return std::nullopt;
        // Byte-identical streams from another quality factor decode to the same picture, so its
        // metrics are copied.
        if (const Known* twin = TwinOf(settings, known, metrics)) {
            known.measurement->psnr = twin->measurement->psnr;
            known.measurement->ssim = twin->measurement->ssim;
            known.metrics = twin->metrics;
            known.roundTripped = true;
            return known.measurement;
        }
        return CompleteFromStream(settings, stream.Get(), metrics, keep);
    }
    // Reached when only the size is known or metrics are missing. The whole round trip then runs
    // again with the old and new metrics together.
    known.measurement = Measure(settings, metrics | known.metrics, {}, {}, keep);
    known.metrics |= metrics;
    known.roundTripped = true;
    return known.measurement;
}

std::optional<Measurement> ImageTrials::Complete(const CompressionSettings& settings, HDIB preview, unsigned metrics)
{
    Known& known = m_known[KeyOf(settings)];
    if (!known.measurement)
        return std::nullopt;
    // Only metrics not already held are computed, from a preview the caller decoded.
    AddMetrics(preview, metrics & ~known.metrics, *known.measurement);
    known.metrics |= metrics;
    return known.measurement;
}

std::optional<Measurement> ImageTrials::CompleteFromStream(const CompressionSettings& settings, HGLOBAL stream,
                                                           unsigned metrics, ScopedBlock* keep)
{
    Known& known = m_known[KeyOf(settings)];
    // Marked before decoding, so a failed decode is remembered: the cleared measurement makes
    // later calls return nullopt.
    known.roundTripped = true;
    if (!known.measurement)
        return std::nullopt;
    ScopedBlock preview = DecodeMeasuring(FromStream(stream, settings.colorRes), metrics, *known.measurement, {});
    if (!preview) {
        known.measurement.reset();
        return std::nullopt;
    }
    known.metrics = metrics;
    if (keep)
        *keep = std::move(preview);
    return known.measurement;
}

std::optional<Measurement> ImageTrials::Measure(const CompressionSettings& settings, unsigned metrics,
                                                const StreamObserver& onStream, const PreviewReader& readPreview,
                                                ScopedBlock* keep)
{
    Measurement measurement{settings, 0, {}, {}};
    RoundTrip trip = RoundTripMeasuring(measurement, metrics, onStream, readPreview);
    if (!trip.stream || !trip.preview)
        return std::nullopt;
    if (keep)
        *keep = std::move(trip.preview);
    return measurement;
}

bool ImageTrials::DecodesSlowly(const CompressionSettings& settings)
{
    return settings.format == kProgressiveScheme;
}

ImageTrials::Decoder ImageTrials::FromStream(HGLOBAL stream, LONG colorRes)
{
    // Only the handle is captured, so the block must still exist when the decoder runs.
    return [stream, colorRes](const RowsObserver& onRows) {
        return DecompressToDib(stream, colorRes, CodecForm::PackedDib, onRows);
    };
}

ImageTrials::RoundTrip ImageTrials::RoundTripMeasuring(Measurement& measurement, unsigned metrics,
                                                       const StreamObserver& onStream, const PreviewReader& readPreview)
{
    const CompressionSettings& settings = measurement.settings;
    const auto compress = [&] {
        // Writes the size into measurement, which later steps read.
        ScopedBlock stream(CompressDib(m_original, settings, &measurement.compressedSize, CodecForm::PackedDib));
        if (stream && onStream) {
            BlockLock bytes(stream.Get());
            onStream(bytes.Data(), static_cast<std::size_t>(measurement.compressedSize));
        }
        return stream;
    };
    RoundTrip trip;
    if (DecodesSlowly(settings)) {
        // Its picture comes quicker from the library's quick preview, made while the
        // stream is compressed on another thread (one after the other when none can be had).
        auto compressing = std::async(std::launch::async | std::launch::deferred, compress);
        trip.preview =
            DecodeMeasuring([&](const RowsObserver& onRows) { return QuickPreviewDib(m_original, settings, onRows); },
                            metrics, measurement, readPreview);
        // Waits for the compression, or runs it now if it was deferred.
        trip.stream = compressing.get();
    } else if ((trip.stream = compress())) {
        trip.preview =
            DecodeMeasuring(FromStream(trip.stream.Get(), settings.colorRes), metrics, measurement, readPreview);
    }
    return trip;
}

ScopedBlock ImageTrials::DecodeMeasuring(const Decoder& decode, unsigned metrics, Measurement& measurement,
                                         const PreviewReader& readPreview)
{
    // The PSNR, an SSIM worked out alone and the caller's reader follow the decoder on
    // other threads, each row read as soon as it is decoded (after it when no thread can
    // be had); an SSIM against the kept reference comes after.
    const bool ssimAlone = (metrics & kSsim) && std::exchange(m_ssimAlone, false);
    const unsigned following = (metrics & kPsnr) | (ssimAlone ? kSsim : 0u);
    const DibBgrRows original(m_original);
    std::optional<DibBgrRows> decoded; // made on the decoding thread once the header is written
    RowGate gate;
    const RowWait wait = [&gate](std::int32_t rows) { return gate.WaitFor(rows); };
    using Comparison = std::optional<double> (*)(const DibBgrRows&, const DibBgrRows&, const RowWait&);
    const auto follow = [&](Comparison compare) {
        // Locals are captured by reference, so every future is waited for before this method
        // returns.
        return std::async(std::launch::async | std::launch::deferred, [&gate, &decoded, &original, &wait, compare] {
            // No image reached the gate, for example when the decode failed before writing a
            // header, so there is nothing to compare.
            if (!gate.WaitForImage().bytes)
                return std::optional<double>();
            return compare(original, *decoded, wait);
        });
    };
    std::future<void> reading;
    if (readPreview)
        reading = std::async(std::launch::async | std::launch::deferred, [&] {
            if (const RowGate::Image image = gate.WaitForImage(); image.bytes)
                readPreview(image.bytes, image.length, wait);
        });
    std::future<std::optional<double>> psnr;
    std::future<std::optional<double>> ssim;
    if (following & kPsnr)
        psnr =
            follow([](const DibBgrRows& a, const DibBgrRows& b, const RowWait& wait) { return DibPsnr(a, b, wait); });
    if (following & kSsim)
        ssim =
            follow([](const DibBgrRows& a, const DibBgrRows& b, const RowWait& wait) { return DibSsim(a, b, wait); });
    const auto letGo = [&] {
        if (reading.valid())
            reading.wait();
        for (const auto* follower : {&psnr, &ssim})
            if (follower->valid())
                follower->wait();
    };
    // However this is left, the followers stop waiting before their futures are waited for.
    const std::unique_ptr<RowGate, void (*)(RowGate*)> finishing(&gate, [](RowGate* g) { g->Finish(); });
    ScopedBlock preview(decode([&](const BYTE* image, std::size_t length, LONG rows) {
        // The row view is made on the first call with a header; the gate then lets waiters read up
        // to the reported row.
        if (rows >= 0 && !decoded)
            decoded.emplace(image, length);
        gate.Advance(image, length, rows);
        if (rows < 0)
            letGo(); // the image is about to go
    }));
    // Releases waiters if the decoder never reported the image, so letGo cannot block on a
    // follower still waiting for rows.
    gate.Finish();
    letGo();
    // On a failed decode, the followers' results are dropped.
    if (!preview)
        return preview;
    NormalizeDibHeader(preview.Get());
    if (psnr.valid())
        measurement.psnr = psnr.get();
    if (ssim.valid())
        measurement.ssim = ssim.get();
    // Metrics not followed during the decode are computed on the finished preview.
    AddMetrics(preview.Get(), metrics & ~following, measurement);
    return preview;
}

const ImageTrials::Known* ImageTrials::TwinOf(const CompressionSettings& settings, const Known& known,
                                              unsigned metrics) const
{
    // The quality factor is left out of the match, since that is what twins differ in; the entry
    // itself is skipped.
    for (const auto& [key, other] : m_known) {
        const auto& [compressionOn, format, qFactor, colorRes] = key;
        if (&other != &known && other.roundTripped && other.measurement && (other.metrics & metrics) == metrics &&
            compressionOn == settings.compressionOn && format == settings.format && colorRes == settings.colorRes &&
            other.streamHash == known.streamHash &&
            other.measurement->compressedSize == known.measurement->compressedSize)
            return &other;
    }
    return nullptr;
}

void ImageTrials::AddMetrics(HDIB preview, unsigned metrics, Measurement& measurement)
{
    if (metrics & kPsnr)
        measurement.psnr = DibPsnr(m_original, preview);
    if (!(metrics & kSsim))
        return;
    // Expecting one comparison, the first keeps nothing; should more come after all, the
    // reference serves them.
    if (std::exchange(m_ssimAlone, false)) {
        measurement.ssim = DibSsim(m_original, preview);
        return;
    }
    if (m_buildingSsim.valid())
        CollectReference();
    // Without a background build, the reference is built here, once; a failure is recorded so it
    // is not tried again.
    if (!m_ssim && !m_ssimUnavailable) {
        m_ssim = BuildReference(m_original);
        m_ssimUnavailable = !m_ssim;
    }
    if (m_ssim)
        measurement.ssim = m_ssim->Compare(preview);
}
