// Arbitrary streams through the imaging library's decompressor. The input's length picks
// the colour resolution (decoders ignore what follows the end of a stream), so plain
// JPEG files serve as seeds. The packed-DIB entry must give the same image less its
// file header.
#include "codec_contract.h"
#include "fuzz_limits.h"
#include "imgtk32.h"
#include "win32_test_hooks.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (JpegStatedPixels(data, size) > kFuzzMaxPixels)
        return 0;
    static const LONG kResolutions[] = {0, 8, 24};
    const LONG colorRes = kResolutions[size % 3];
    HGLOBAL stream = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size)
        std::memcpy(GlobalLock(stream), data, size), GlobalUnlock(stream);
    HGLOBAL bmp = nullptr;
    DWORD length = 0;
    const LONG result = CodecDecompress(stream, static_cast<DWORD>(size), &bmp, &length, colorRes);
    if ((result == IMGTK_OK) != (bmp != nullptr) || (bmp && length != GlobalSize(bmp)))
        std::abort();
    if (bmp) {
        if (!IsPromisedBitmapFile(static_cast<const BYTE*>(GlobalLock(bmp)), length))
            std::abort();
        GlobalUnlock(bmp);
        HGLOBAL dib = nullptr;
        DWORD dibLength = 0;
        if (CodecDecompressDib(stream, static_cast<DWORD>(size), &dib, &dibLength, colorRes, nullptr, nullptr) !=
                IMGTK_OK ||
            !IsFileLessHeader(bmp, length, dib, dibLength))
            std::abort();
        GlobalFree(dib);
    }
    GlobalFree(bmp);
    GlobalFree(stream);
    if (GlobalLiveBlockCount() != 0)
        std::abort();
    return 0;
}
