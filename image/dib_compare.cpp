#include "dib_compare.h"

#include "block_lock.h"
#include "dib_decoder.h"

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
    BlockLock lock;
    DibFormat format;
    DibRowReader rows;
    bool ok = false;
};

} // namespace

std::optional<double> DibPsnr(HDIB first, HDIB second)
{
    const DecodedDib a(first);
    const DecodedDib b(second);
    if (!a.ok || !b.ok || a.format.width != b.format.width || a.format.height != b.format.height)
        return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(a.format.width) * 3;
    std::vector<BYTE> rowA(rowBytes), rowB(rowBytes);
    double squares = 0;
    for (std::int32_t y = 0; y < a.format.height; ++y) {
        if (a.rows.ConvertRow(y, PixelLayout::Bgr24, rowA.data()) != DibError::None ||
            b.rows.ConvertRow(y, PixelLayout::Bgr24, rowB.data()) != DibError::None)
            return std::nullopt;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const double d = static_cast<double>(rowA[i]) - rowB[i];
            squares += d * d;
        }
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = squares / (static_cast<double>(rowBytes) * a.format.height);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}
