#include "dib_compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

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
    if (!IsWellFormedDib(m_lock.Data(), m_lock.Size()))
        return;
    const auto offset = static_cast<std::size_t>(DibFindBits(m_lock.Data()) - m_lock.Data());
    m_ok = ReadDibFormat(m_lock.Data(), m_lock.Size(), offset, m_format) == DibError::None &&
           m_rows.Open(m_format, m_lock.Data() + m_format.pixelOffset, m_lock.Size() - m_format.pixelOffset) ==
               DibError::None;
}

const BYTE* DibBgrRows::Row(std::int32_t y, BYTE* scratch) const
{
    if (m_rows.NativeLayout() == PixelLayout::Bgr24)
        return m_rows.NativeRow(y);
    return m_rows.ConvertRow(y, PixelLayout::Bgr24, scratch) == DibError::None ? scratch : nullptr;
}

std::optional<double> DibPsnr(HDIB first, HDIB second)
{
    const DibBgrRows a(first);
    const DibBgrRows b(second);
    if (!a.Ok() || !b.Ok() || a.Width() != b.Width() || a.Height() != b.Height())
        return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(a.Width()) * 3;
    std::vector<BYTE> rowA(rowBytes), rowB(rowBytes);
    // Whole numbers, so the sum is exact and independent of the order of the rows.
    std::uint64_t squares = 0;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        const BYTE* pixelsA = a.Row(y, rowA.data());
        const BYTE* pixelsB = b.Row(y, rowB.data());
        if (!pixelsA || !pixelsB)
            return std::nullopt;
        squares += SquaredDifference(pixelsA, pixelsB, rowBytes);
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = static_cast<double>(squares) / (static_cast<double>(rowBytes) * a.Height());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}
