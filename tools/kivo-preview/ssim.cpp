#include "ssim.h"

#include "dib_compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <future>

// The loops below run over every pixel of every trial: each is also built for AVX2 with
// FMA, chosen when the program loads on a processor that has them (not under
// ThreadSanitizer, which cannot run the resolvers that choose before it starts).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VECTOR_CLONES
#endif

namespace {

constexpr int kRadius = 5; // sigma 1.5 truncated at 3.5 sigma
constexpr int kTaps = 2 * kRadius + 1;
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
// The filter works on luma less this, so that squares stay small enough for the
// variances that are their differences to keep their precision in single floats;
// variances do not change with it, and means get it back.
constexpr float kCentre = 128;

std::array<float, kTaps> GaussianWeights()
{
    std::array<double, kTaps> raw{};
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double x = i - kRadius;
        raw[i] = std::exp(-x * x / (2 * 1.5 * 1.5));
        sum += raw[i];
    }
    std::array<float, kTaps> weights{};
    for (int i = 0; i < kTaps; ++i)
        weights[i] = static_cast<float>(raw[i] / sum);
    return weights;
}

const std::array<float, kTaps> kWeights = GaussianWeights();

// Index i of a line of n samples mirrored at its ends (d c b a | a b c d | d c b a).
int Mirror(int i, int n)
{
    const int period = 2 * n;
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - 1 - i;
}

// The pixels that count and where they start; a dimension shorter than the window counts whole.
struct Span {
    explicit Span(int size) : begin(size >= kTaps ? kRadius : 0), count(size >= kTaps ? size - 2 * kRadius : size) {}
    int begin;
    int count;
};

// out[i] = the window's weights applied to taps[0][i] .. taps[10][i], in one pass. The
// window is symmetric, so mirrored taps share one multiplication.
VECTOR_CLONES void Convolve(const std::array<const float*, kTaps>& taps, std::size_t count, float* __restrict out)
{
    static_assert(kTaps == 11, "one named tap per weight");
    const float* __restrict t0 = taps[0];
    const float* __restrict t1 = taps[1];
    const float* __restrict t2 = taps[2];
    const float* __restrict t3 = taps[3];
    const float* __restrict t4 = taps[4];
    const float* __restrict t5 = taps[5];
    const float* __restrict t6 = taps[6];
    const float* __restrict t7 = taps[7];
    const float* __restrict t8 = taps[8];
    const float* __restrict t9 = taps[9];
    const float* __restrict t10 = taps[10];
    const auto& w = kWeights;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = w[5] * t5[i] + w[4] * (t4[i] + t6[i]) + w[3] * (t3[i] + t7[i]) + w[2] * (t2[i] + t8[i]) +
                 w[1] * (t1[i] + t9[i]) + w[0] * (t0[i] + t10[i]);
}

// Output rows filtered together down the image: neighbouring windows share all but one
// of their rows, so each row is loaded once for the whole batch.
constexpr int kBatch = 4;
using BatchRows = std::array<const float*, kTaps + kBatch - 1>;

// outs[k][i] = the window's weights applied to rows[k][i] .. rows[k + 10][i], k < kBatch.
VECTOR_CLONES void ConvolveBatch(const BatchRows& rows, std::size_t count, const std::array<float*, kBatch>& outs)
{
    static_assert(kBatch == 4, "FilterRows hands over one block of sums per output row");
    const auto& w = kWeights;
#pragma GCC ivdep
    for (std::size_t i = 0; i < count; ++i) {
        std::array<float, kTaps + kBatch - 1> v;
        for (int j = 0; j < kTaps + kBatch - 1; ++j)
            v[j] = rows[j][i];
        for (int k = 0; k < kBatch; ++k)
            outs[k][i] = w[5] * v[k + 5] + w[4] * (v[k + 4] + v[k + 6]) + w[3] * (v[k + 3] + v[k + 7]) +
                         w[2] * (v[k + 2] + v[k + 8]) + w[1] * (v[k + 1] + v[k + 9]) + w[0] * (v[k] + v[k + 10]);
    }
}

// Gaussian-filters `quantities` planes given row by row, for the counted rows from
// `first` to before `last`. `source(y, rows)` fills the raw rows of input row y, one
// full-width row per quantity, or is false to stop the filter, which is then false too;
// `sink(y, rows)` receives the filtered values of counted row y (0 = first counted), one
// row per quantity over the counted columns. Only a window's height of rows is kept at
// a time.
bool FilterRows(int width, int height, int quantities, int first, int last,
                const std::function<bool(int, float* const*)>& source,
                const std::function<void(int, const float* const*)>& sink)
{
    const Span columns(width);
    const Span rows(height);
    // A row's filtered values, kept by input row; 16 slots never collide for the
    // consecutive rows of a batch's windows, and a short image has fewer than 16 rows.
    constexpr int kSlots = 16;
    static_assert(kSlots >= kTaps + kBatch - 1);
    const auto outWidth = static_cast<std::size_t>(columns.count);
    std::vector<float> filtered(kSlots * quantities * outWidth);
    std::array<int, kSlots> slotRow;
    slotRow.fill(-1);
    const auto paddedWidth = static_cast<std::size_t>(width) + 2 * kRadius;
    std::vector<float> raw(quantities * static_cast<std::size_t>(width));
    std::vector<float> padded(paddedWidth);
    std::vector<float*> rawRows(quantities);
    const std::size_t sumsLength = quantities * outWidth;
    std::vector<float> sums(kBatch * sumsLength);
    std::vector<const float*> sumRows(kBatch * quantities);
    for (int q = 0; q < quantities; ++q)
        rawRows[q] = raw.data() + q * static_cast<std::size_t>(width);
    for (std::size_t k = 0; k < sumRows.size(); ++k)
        sumRows[k] = sums.data() + k * outWidth;

    const auto filteredRow = [&](int y) -> const float* {
        const int slot = y % kSlots;
        float* out = filtered.data() + slot * quantities * outWidth;
        if (slotRow[slot] == y)
            return out;
        if (!source(y, rawRows.data()))
            return nullptr;
        for (int q = 0; q < quantities; ++q) {
            std::copy(rawRows[q], rawRows[q] + width, padded.begin() + kRadius);
            for (int x = 1; x <= kRadius; ++x) {
                padded[kRadius - x] = rawRows[q][Mirror(-x, width)];
                padded[kRadius + width - 1 + x] = rawRows[q][Mirror(width - 1 + x, width)];
            }
            const float* in = padded.data() + columns.begin;
            Convolve({in, in + 1, in + 2, in + 3, in + 4, in + 5, in + 6, in + 7, in + 8, in + 9, in + 10}, outWidth,
                     out + q * outWidth);
        }
        slotRow[slot] = y;
        return out;
    };

    BatchRows window;
    const auto gather = [&](int y, int count) {
        for (int k = 0; k < count; ++k)
            if (!(window[k] = filteredRow(Mirror(rows.begin + y + k - kRadius, height))))
                return false;
        return true;
    };
    int y = first;
    for (; last - y >= kBatch; y += kBatch) {
        if (!gather(y, kTaps + kBatch - 1))
            return false;
        ConvolveBatch(
            window, sumsLength,
            {sums.data(), sums.data() + sumsLength, sums.data() + 2 * sumsLength, sums.data() + 3 * sumsLength});
        for (int k = 0; k < kBatch; ++k)
            sink(y + k, sumRows.data() + k * quantities);
    }
    for (; y < last; ++y) {
        if (!gather(y, kTaps))
            return false;
        Convolve({window[0], window[1], window[2], window[3], window[4], window[5], window[6], window[7], window[8],
                  window[9], window[10]},
                 sumsLength, sums.data());
        sink(y, sumRows.data());
    }
    return true;
}

// Runs `filter(half, first, last)` over the counted rows in two halves at once (one
// after the other when no thread can be had).
void InHalves(int height, const std::function<void(int, int, int)>& filter)
{
    const int count = Span(height).count;
    auto upper = std::async(std::launch::async | std::launch::deferred, [&] { filter(0, 0, count / 2); });
    filter(1, count / 2, count);
    upper.get();
}

VECTOR_CLONES void BgrToLuma(const BYTE* __restrict bgr, std::size_t count, float offset, float* __restrict luma)
{
    for (std::size_t x = 0; x < count; ++x)
        luma[x] = 0.299f * static_cast<float>(bgr[3 * x + 2]) + 0.587f * static_cast<float>(bgr[3 * x + 1]) +
                  0.114f * static_cast<float>(bgr[3 * x]) + offset;
}

// What the filter takes besides the lumas: the sum of their squares and their product.
VECTOR_CLONES void SquaresAndProduct(const float* __restrict a, const float* __restrict b, std::size_t count,
                                     float* __restrict squares, float* __restrict products)
{
    for (std::size_t i = 0; i < count; ++i) {
        squares[i] = a[i] * a[i] + b[i] * b[i];
        products[i] = a[i] * b[i];
    }
}

// A DIB's rows read as luma.
class LumaRows {
public:
    explicit LumaRows(const DibBgrRows& rows) : m_rows(rows) {}

    bool Ok() const { return m_rows.Ok(); }
    std::int32_t Width() const { return m_rows.Width(); }
    std::int32_t Height() const { return m_rows.Height(); }

    // Row y (0 = top) into `out`, plus `offset`, through `scratch` (3 bytes a pixel)
    // where the row must be converted; false when a pixel cannot be decoded. Safe on
    // several threads at once, each with its own scratch.
    bool Read(std::int32_t y, float* out, BYTE* scratch, float offset = -kCentre) const
    {
        const BYTE* bgr = m_rows.Row(y, scratch);
        if (!bgr)
            return false;
        BgrToLuma(bgr, static_cast<std::size_t>(Width()), offset, out);
        return true;
    }

private:
    const DibBgrRows& m_rows;
};

const float* LumaRow(const LumaPlane& plane, int y)
{
    return plane.values.data() + static_cast<std::size_t>(y) * plane.width;
}

// The sum of one counted row's indices, from the two images' local means, the local mean
// of the sum of their squares and that of their product, all of luma less kCentre;
// `indices` has room for a row.
VECTOR_CLONES double RowIndexSum(const float* meanX, const float* meanY, const float* squares, const float* products,
                                 std::size_t count, float* indices)
{
    // Single precision per pixel is ample for a mean over the image.
    constexpr auto c1 = static_cast<float>(kC1);
    constexpr auto c2 = static_cast<float>(kC2);
    for (std::size_t i = 0; i < count; ++i) {
        const float cx = meanX[i];
        const float cy = meanY[i];
        // Only the sum of the two variances appears, so one filtered sum of squares serves.
        const float varianceSum = squares[i] - cx * cx - cy * cy;
        const float covariance = products[i] - cx * cy;
        const float mx = cx + kCentre;
        const float my = cy + kCentre;
        indices[i] = (2 * mx * my + c1) * (2 * covariance + c2) / ((mx * mx + my * my + c1) * (varianceSum + c2));
    }
    // Summed in independent lanes, which run in vectors, then added in a fixed order.
    constexpr std::size_t kLanes = 8;
    std::array<double, kLanes> lanes{};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k)
            lanes[k] += indices[i + k];
    double total = 0;
    for (; i < count; ++i)
        total += indices[i];
    for (const double lane : lanes)
        total += lane;
    return total;
}

// The mean index over the counted pixels, worked out in two halves at once.
// `source(y, rows, scratch)` fills the raw rows of input row y (scratch: 3 bytes a pixel)
// and is false when a pixel cannot be decoded or the rows are not to be had; `rowSum(y, filtered, indices)` gives the
// sum of counted row y's indices, with room for a row of them.
using IndexSource = std::function<bool(int, float* const*, BYTE*)>;
using IndexRowSum = std::function<double(int, const float* const*, float*)>;
std::optional<double> MeanIndex(int width, int height, int quantities, const IndexSource& source,
                                const IndexRowSum& rowSum)
{
    // Each half sums its own rows; the halves are added in a fixed order.
    std::array<double, 2> totals{};
    std::array<bool, 2> decoded{};
    InHalves(height, [&](int half, int first, int last) {
        std::vector<BYTE> scratch(static_cast<std::size_t>(width) * 3);
        std::vector<float> indices(static_cast<std::size_t>(Span(width).count));
        decoded[half] = FilterRows(
            width, height, quantities, first, last,
            [&](int y, float* const* rows) { return source(y, rows, scratch.data()); },
            [&](int y, const float* const* filtered) { totals[half] += rowSum(y, filtered, indices.data()); });
    });
    if (!decoded[0] || !decoded[1])
        return std::nullopt;
    const double counted = static_cast<double>(Span(width).count) * Span(height).count;
    // No index exceeds 1; rounding must not make the mean of equal images do so.
    return std::min(1.0, (totals[0] + totals[1]) / counted);
}

} // namespace

std::optional<LumaPlane> DibLuma(HDIB dib)
{
    const DibBgrRows bgr(dib);
    const LumaRows rows(bgr);
    if (!rows.Ok())
        return std::nullopt;
    LumaPlane plane{rows.Width(), rows.Height(), {}};
    const auto width = static_cast<std::size_t>(plane.width);
    plane.values.resize(width * static_cast<std::size_t>(plane.height));
    std::vector<BYTE> scratch(width * 3);
    for (std::int32_t y = 0; y < plane.height; ++y)
        if (!rows.Read(y, plane.values.data() + static_cast<std::size_t>(y) * width, scratch.data(), 0))
            return std::nullopt;
    return plane;
}

SsimReference::SsimReference(LumaPlane original) : m_original(std::move(original))
{
    for (float& value : m_original.values)
        value -= kCentre;
    const auto outWidth = static_cast<std::size_t>(Span(m_original.width).count);
    m_mean.resize(outWidth * Span(m_original.height).count);
    const auto width = static_cast<std::size_t>(m_original.width);
    InHalves(m_original.height, [&](int, int first, int last) {
        FilterRows(
            m_original.width, m_original.height, 1, first, last,
            [&](int y, float* const* rows) {
                std::copy_n(LumaRow(m_original, y), width, rows[0]);
                return true;
            },
            [&](int y, const float* const* rows) { std::copy_n(rows[0], outWidth, m_mean.data() + y * outWidth); });
    });
}

std::optional<double> SsimReference::Compare(HDIB other) const
{
    const DibBgrRows bgr(other);
    const LumaRows rows(bgr);
    if (!rows.Ok() || rows.Width() != m_original.width || rows.Height() != m_original.height || m_mean.empty())
        return std::nullopt;
    const auto width = static_cast<std::size_t>(m_original.width);
    const auto outWidth = static_cast<std::size_t>(Span(m_original.width).count);
    // Filtered: the other's luma, the sum of both squares, the product.
    return MeanIndex(
        m_original.width, m_original.height, 3,
        [&](int y, float* const* filterRows, BYTE* scratch) {
            float* p = filterRows[0];
            if (!rows.Read(y, p, scratch))
                return false;
            const float* x = LumaRow(m_original, y);
            SquaresAndProduct(x, p, width, filterRows[1], filterRows[2]);
            return true;
        },
        [&](int y, const float* const* filtered, float* indices) {
            return RowIndexSum(m_mean.data() + y * outWidth, filtered[0], filtered[1], filtered[2], outWidth, indices);
        });
}

std::optional<double> DibSsim(HDIB original, HDIB other)
{
    return DibSsim(DibBgrRows(original), DibBgrRows(other), {});
}

std::optional<double> DibSsim(const DibBgrRows& original, const DibBgrRows& other, const RowWait& waitOther)
{
    const LumaRows originalRows(original);
    const LumaRows otherRows(other);
    if (!originalRows.Ok() || !otherRows.Ok() || originalRows.Width() != otherRows.Width() ||
        originalRows.Height() != otherRows.Height())
        return std::nullopt;
    const auto width = static_cast<std::size_t>(originalRows.Width());
    const auto outWidth = static_cast<std::size_t>(Span(originalRows.Width()).count);
    // Filtered: both lumas, the sum of their squares, their product.
    return MeanIndex(
        originalRows.Width(), originalRows.Height(), 4,
        [&](int y, float* const* rows, BYTE* scratch) {
            float* x = rows[0];
            float* p = rows[1];
            if ((waitOther && !waitOther(y + 1)) || !originalRows.Read(y, x, scratch) || !otherRows.Read(y, p, scratch))
                return false;
            SquaresAndProduct(x, p, width, rows[2], rows[3]);
            return true;
        },
        [&](int, const float* const* filtered, float* indices) {
            return RowIndexSum(filtered[0], filtered[1], filtered[2], filtered[3], outWidth, indices);
        });
}
