#include "dib_file.h"

#include "scoped_handle.h"

namespace {

constexpr UINT kFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Reads the rest of the file in chunks into a growing block; null on a read error or
// when memory runs out.
HDIB ReadRemainder(const ScopedFile& file)
{
    HDIB dib = GlobalAlloc(kFlags, kDibReadChunk);
    if (!dib)
        return nullptr;
    SIZE_T total = 0;
    for (;;) {
        auto* data = static_cast<BYTE*>(GlobalLock(dib));
        const UINT got = data ? _lread(file.Get(), data + total, kDibReadChunk) : static_cast<UINT>(HFILE_ERROR);
        if (data)
            GlobalUnlock(dib);
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            GlobalFree(dib);
            return nullptr;
        }
        total += got;
        // Unlocked between reads, so the block is free to move as it grows.
        HDIB grown = GlobalReAlloc(dib, total + (got == kDibReadChunk ? kDibReadChunk : 0), kFlags);
        if (!grown) {
            GlobalFree(dib);
            return nullptr;
        }
        if (got != kDibReadChunk)
            return dib;
    }
}

} // namespace

HDIB ReadDibFile(LPCSTR path)
{
    const ScopedFile file(_lopen(path, OF_READ));
    if (!file)
        return nullptr;

    BYTE fileHeader[kFileHeaderSize];
    if (_lread(file.Get(), fileHeader, sizeof fileHeader) != sizeof fileHeader || fileHeader[0] != 'B' ||
        fileHeader[1] != 'M')
        return nullptr;

    HDIB dib = ReadRemainder(file);
    if (dib && !IsWellFormedDib(dib)) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}
