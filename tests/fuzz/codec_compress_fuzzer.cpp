// Arbitrary bitmap files through the imaging library's compressor, and every stream it
// makes back through the decompressor. The first two bytes choose scheme and factor.
#include "imgtk32.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const LONG kSchemes[] = {10, 23, 21, 20};
    const LONG scheme = kSchemes[data[0] % 4];
    const LONG qFactor = 1 + data[1] % (scheme == 20 ? 100 : 255);
    data += 2;
    size -= 2;
    HGLOBAL file = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size)
        std::memcpy(GlobalLock(file), data, size), GlobalUnlock(file);
    HGLOBAL stream = nullptr;
    DWORD length = 0;
    if (CodecCompress(file, static_cast<DWORD>(size), &stream, &length, scheme, qFactor) == IMGTK_OK) {
        HGLOBAL bmp = nullptr;
        DWORD bmpLength = 0;
        if (CodecDecompress(stream, length, &bmp, &bmpLength, 8) != IMGTK_OK)
            std::abort(); // our own streams always decode
        GlobalFree(bmp);
        GlobalFree(stream);
    } else if (stream) {
        std::abort(); // a failure hands out no block
    }
    GlobalFree(file);
    if (GlobalLiveBlockCount() != 0)
        std::abort();
    return 0;
}
