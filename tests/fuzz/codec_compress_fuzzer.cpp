// Arbitrary bitmap files through the imaging library's compressor, and every stream it
// makes back through the decompressor. The file header's two reserved words, which no
// reader looks at, choose scheme, quality factor and colour resolution, so plain bitmap
// files serve as seeds. What follows the file header also goes through the packed-DIB
// entries, which must keep the same promises, and the quick preview, which must give the
// same picture.
#include "codec_contract.h"
#include "fuzz_limits.h"
#include "imgtk32.h"
#include "win32_test_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 14 && DibStatedPixels(data + 14, size - 14) > kFuzzMaxPixels)
        return 0;
    static const LONG kSchemes[] = {10, 23, 21, 20};
    static const LONG kResolutions[] = {0, 8, 24};
    const std::uint8_t choice[3] = {size > 6 ? data[6] : BYTE{0}, size > 7 ? data[7] : BYTE{0},
                                    size > 8 ? data[8] : BYTE{0}};
    const LONG scheme = kSchemes[choice[0] % 4];
    const LONG qFactor = 1 + choice[1] % (scheme == 20 ? 100 : 255);
    const LONG colorRes = kResolutions[choice[2] % 3];

    for (const bool packedDib : {false, true}) {
        const std::size_t skipped = packedDib ? std::min<std::size_t>(size, 14) : 0;
        HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, size - skipped);
        if (size > skipped)
            std::memcpy(GlobalLock(input), data + skipped, size - skipped), GlobalUnlock(input);
        const auto compress = packedDib ? CodecCompressDib : CodecCompress;
        HGLOBAL stream = nullptr;
        DWORD length = 0;
        if (compress(input, static_cast<DWORD>(size - skipped), &stream, &length, scheme, qFactor) == IMGTK_OK) {
            HGLOBAL bmp = nullptr;
            DWORD bmpLength = 0;
            if (CodecDecompress(stream, length, &bmp, &bmpLength, colorRes) != IMGTK_OK)
                std::abort(); // our own streams always decode
            if (!IsPromisedBitmapFile(static_cast<const BYTE*>(GlobalLock(bmp)), bmpLength))
                std::abort();
            GlobalUnlock(bmp);
            HGLOBAL dib = nullptr;
            DWORD dibLength = 0;
            if (CodecDecompressDib(stream, length, &dib, &dibLength, colorRes, nullptr, nullptr) != IMGTK_OK ||
                !IsFileLessHeader(bmp, bmpLength, dib, dibLength))
                std::abort();
            // The quick preview is the same picture, made without the stream.
            if (packedDib) {
                HGLOBAL quick = nullptr;
                DWORD quickLength = 0;
                if (CodecPreviewDib(input, static_cast<DWORD>(size - skipped), &quick, &quickLength, scheme, qFactor,
                                    colorRes, nullptr, nullptr) != IMGTK_OK ||
                    !IsFileLessHeader(bmp, bmpLength, quick, quickLength))
                    std::abort();
                GlobalFree(quick);
            }
            GlobalFree(dib);
            GlobalFree(bmp);
            GlobalFree(stream);
        } else if (stream) {
            std::abort(); // a failure hands out no block
        }
        GlobalFree(input);
    }
    if (GlobalLiveBlockCount() != 0)
        std::abort();
    return 0;
}
