// Arbitrary streams through the imaging library's decompressor at each colour resolution.
#include "imgtk32.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const LONG kResolutions[] = {0, 8, 24};
    const LONG colorRes = kResolutions[data[0] % 3];
    ++data;
    --size;
    HGLOBAL stream = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size)
        std::memcpy(GlobalLock(stream), data, size), GlobalUnlock(stream);
    HGLOBAL bmp = nullptr;
    DWORD length = 0;
    const LONG result = CodecDecompress(stream, static_cast<DWORD>(size), &bmp, &length, colorRes);
    if ((result == IMGTK_OK) != (bmp != nullptr) || (bmp && length != GlobalSize(bmp)))
        std::abort();
    GlobalFree(bmp);
    GlobalFree(stream);
    if (GlobalLiveBlockCount() != 0)
        std::abort();
    return 0;
}
