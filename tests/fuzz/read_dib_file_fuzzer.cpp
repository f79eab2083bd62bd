// Arbitrary file contents through the bitmap reader and the path an opened image takes:
// header completion, the helpers that read it, decoding its pixels and, where the
// drawing side is built, a paint of it into a memory context as the view paints it.
#include "dib_compare.h"
#include "dib_file.h"
#include "fuzz_limits.h"
#include "image_statistics.h"
#include "win32_test_hooks.h"

#ifdef KIVO_FUZZ_PAINT
#include "dib_render.h"
#include "gui_test_hooks.h"

#include <QImage>
#include <QPainter>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads every byte of the block the header says is pixels, so a wrong DibFindBits or an
// over-long block shows up under the address sanitizer.
void WalkDib(HDIB dib)
{
    const auto* block = static_cast<const BYTE*>(GlobalLock(dib));
    const SIZE_T size = GlobalSize(dib);
    if (!IsWellFormedDib(block, size))
        std::abort(); // the reader hands out only well-formed blocks
    volatile unsigned sum = DibNumColors(block) + DibPaletteSize(block) + DibBitCount(block);
    for (const BYTE* at = DibFindBits(block); at < block + size; ++at)
        sum = sum + *at;
    if (IsInfoHeader(block))
        sum = sum + DibImageSize(block);
    GlobalUnlock(dib);
    sum = sum + static_cast<unsigned>(DibWidth(dib)) + static_cast<unsigned>(DibHeight(dib)) +
          static_cast<unsigned>(OriginalColorCount(dib));
}

#ifdef KIVO_FUZZ_PAINT
void PaintDib(HDIB dib)
{
    QImage canvas(24, 16, QImage::Format_RGB32);
    QPainter painter(&canvas);
    HDC dc = CreatePaintDC(&painter, canvas.width(), canvas.height());
    RECT rect = {0, 0, canvas.width(), canvas.height()};
    PaintDibStretched(dc, &rect, dib);
    PaintDibActual(dc, &rect, dib);
    DeletePaintDC(dc);
    if (GdiLiveObjectCount() != 0)
        std::abort(); // a paint leaves no drawing object behind
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("fuzz.bmp", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    if (HDIB dib = ReadDibFile(path)) {
        NormalizeDibHeader(dib);
        WalkDib(dib);
        if (DibStatedPixels(static_cast<const BYTE*>(GlobalLock(dib)), GlobalSize(dib)) <= kFuzzMaxPixels) {
            // An image compared with itself is identical, or cannot be decoded at all.
            if (const auto psnr = DibPsnr(dib, dib); psnr && !std::isinf(*psnr))
                std::abort();
#ifdef KIVO_FUZZ_PAINT
            PaintDib(dib);
#endif
        }
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    close(fd);
    if (GlobalLiveBlockCount() != 0)
        std::abort();
    return 0;
}
