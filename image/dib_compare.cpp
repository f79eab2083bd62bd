#include "dib_compare.h"

#include "block_lock.h"
#include "dib_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A locked DIB opened for reading rows, its pixels placed where DibFindBits puts them.
struct DecodedDib {
    explicit DecodedDib(HDIB dib) : lock(dib)
    {
        if (!IsWellFormedDib(lock.Data(), lock.Size()))
            return;
        const auto offset = static_cast<std::size_t>(DibFindBits(lock.Data()) - lock.Data());
        ok = ReadDibFormat(lock.Data(), lock.Size(), offset, format) == DibError::None &&
             rows.Open(format, lock.Data() + format.pixelOffset, lock.Size() - format.pixelOffset) == DibError::None;
    }
    // Row y (0 = top) in blue, green, red order: as stored when it is, else converted
    // into `scratch`. Null when a pixel cannot be decoded.
    const BYTE* Bgr24Row(std::int32_t y, BYTE* scratch) const
    {
        if (rows.NativeLayout() == PixelLayout::Bgr24)
            return rows.NativeRow(y);
        return rows.ConvertRow(y, PixelLayout::Bgr24, scratch) == DibError::None ? scratch : nullptr;
    }
    BlockLock lock;
    DibFormat format;
    DibRowReader rows;
    bool ok = false;
};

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

std::optional<double> DibPsnr(HDIB first, HDIB second)
{
    const DecodedDib a(first);
    const DecodedDib b(second);
    if (!a.ok || !b.ok || a.format.width != b.format.width || a.format.height != b.format.height)
        return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(a.format.width) * 3;
    std::vector<BYTE> rowA(rowBytes), rowB(rowBytes);
    // Whole numbers, so the sum is exact and independent of the order of the rows.
    std::uint64_t squares = 0;
    for (std::int32_t y = 0; y < a.format.height; ++y) {
        const BYTE* pixelsA = a.Bgr24Row(y, rowA.data());
        const BYTE* pixelsB = b.Bgr24Row(y, rowB.data());
        if (!pixelsA || !pixelsB)
            return std::nullopt;
        squares += SquaredDifference(pixelsA, pixelsB, rowBytes);
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = static_cast<double>(squares) / (static_cast<double>(rowBytes) * a.format.height);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}
