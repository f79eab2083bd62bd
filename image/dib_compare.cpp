/*
 * Reads two packed DIBs row by row as blue, green, red bytes and measures how far apart they are.
 * DibBgrRows validates a block, reads its format through the decoder and keeps a row reader over
 * its pixels. Row hands each row out in place or converted into the caller's buffer. DibPsnr walks
 * both images from the top, optionally waiting before each row, and sums squared byte differences
 * exactly in integers before turning their mean into decibels.
 */
#include "dib_compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A byte difference lies in −255..255, so one square is at most 65025. 65536 of them reach
// 4,261,478,400, which is under 2^32 − 1. Each run's sum is then added to the 64-bit total.
std::uint64_t SquaredDifference(const BYTE* a, const BYTE* b, std::size_t count)
{
    // 65536 squares of at most 255² fit 32 bits: narrow sums let the loop run in vectors.
    constexpr std::size_t kRun = 65536;
    std::uint64_t sum = 0;
    for (std::size_t start = 0; start < count; start += kRun) {
        const std::size_t end = std::min(count, start + kRun);
        std::uint32_t run = 0;
        for (std::size_t i = start; i < end; ++i) {
            const auto d = static_cast<std::int16_t>(a[i] - b[i]);
            run += static_cast<std::uint32_t>(d * d);
        }
        sum += run;
    }
    return sum;
}

} // namespace

DibBgrRows::DibBgrRows(HDIB dib) : m_lock(dib)
{
    Open(m_lock.Data(), m_lock.Size());
}

DibBgrRows::DibBgrRows(const BYTE* dib, std::size_t length) : m_lock(nullptr)
{
    Open(dib, length);
}

void DibBgrRows::Open(const BYTE* dib, std::size_t length)
{
    if (!IsWellFormedDib(dib, length))
        return;
    // The offset DibFindBits computes is handed to the decoder as the stated pixel offset, so rows
    // are read where the program's helpers place them. m_ok is set only when both the format and
    // the row reader open.
    const auto offset = static_cast<std::size_t>(DibFindBits(dib) - dib);
    m_ok = ReadDibFormat(dib, length, offset, m_format) == DibError::None &&
           m_rows.Open(m_format, dib + m_format.pixelOffset, length - m_format.pixelOffset) == DibError::None;
}

const BYTE* DibBgrRows::Row(std::int32_t y, BYTE* scratch) const
{
    if (m_rows.NativeLayout() == PixelLayout::Bgr24)
        return m_rows.NativeRow(y);
    return m_rows.ConvertRow(y, PixelLayout::Bgr24, scratch) == DibError::None ? scratch : nullptr;
}

std::optional<double> DibPsnr(HDIB first, HDIB second)
{
    return DibPsnr(DibBgrRows(first), DibBgrRows(second), {});
}

std::optional<double> DibPsnr(const DibBgrRows& a, const DibBgrRows& b, const RowWait& wait)
{
    if (!a.Ok() || !b.Ok() || a.Width() != b.Width() || a.Height() != b.Height())
        return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(a.Width()) * 3;
    std::vector<BYTE> rowA(rowBytes), rowB(rowBytes);
    // Whole numbers, so the sum is exact and independent of the order of the rows.
    std::uint64_t squares = 0;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (wait && !wait(y + 1))
            return std::nullopt;
        const BYTE* pixelsA = a.Row(y, rowA.data());
        const BYTE* pixelsB = b.Row(y, rowB.data());
        if (!pixelsA || !pixelsB)
            return std::nullopt;
        squares += SquaredDifference(pixelsA, pixelsB, rowBytes);
    }
    // Identical pixels would make the mean zero and divide 255² by it. Worked example: a 2×1 image
    // with squares = 6 has rowBytes 6 and mse 1, giving 10·log10(65025) ≈ 48.13 dB.
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = static_cast<double>(squares) / (static_cast<double>(rowBytes) * a.Height());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}
