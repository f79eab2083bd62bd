#include "dib_file.h"

#include "block_lock.h"
#include "scoped_handle.h"

#include <cstring>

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

// A gap that bfOffBits leaves between the colour table and the rows is dropped, so that
// the rows follow the table as a packed DIB requires. An offset pointing into the table
// or beyond the file is ignored. False when the header cannot be measured or the block
// cannot shrink.
bool CloseGapBeforeRows(HDIB dib, DWORD offBits)
{
    std::size_t packedSize = 0;
    {
        BlockLock lock(dib);
        const std::uint64_t bitsOffset = DibBitsOffsetWithin(lock.Data(), lock.Size());
        if (bitsOffset == 0)
            return false;
        const std::uint64_t stated = offBits >= kFileHeaderSize ? offBits - kFileHeaderSize : 0;
        if (stated <= bitsOffset || stated > lock.Size())
            return true;
        std::memmove(lock.Data() + bitsOffset, lock.Data() + stated, lock.Size() - stated);
        packedSize = lock.Size() - static_cast<std::size_t>(stated - bitsOffset);
    }
    return GlobalReAlloc(dib, packedSize, kFlags) != nullptr;
}

// True when what follows the file header fits a block (kGlobalMaxBlockSize); leaves the
// file at its start.
bool IsHoldable(HFILE file)
{
    const LONG size = _llseek(file, 0, FILE_END);
    return size != HFILE_ERROR && size >= static_cast<LONG>(kFileHeaderSize) &&
           static_cast<SIZE_T>(size) - kFileHeaderSize <= kGlobalMaxBlockSize && _llseek(file, 0, FILE_BEGIN) == 0;
}

} // namespace

HDIB ReadDibFile(LPCSTR path)
{
    const ScopedFile file(_lopen(path, OF_READ));
    if (!file)
        return nullptr;

    // Checked before a byte is read: a file too large to hold would be read in vain.
    BYTE fileHeader[kFileHeaderSize];
    if (!IsHoldable(file.Get()) || _lread(file.Get(), fileHeader, sizeof fileHeader) != sizeof fileHeader ||
        ReadLE16(fileHeader + kBfType) != kBitmapFileType)
        return nullptr;

    ScopedBlock dib(ReadRemainder(file));
    if (!dib || !CloseGapBeforeRows(dib.Get(), ReadLE32(fileHeader + kBfOffBits)) || !IsWellFormedDib(dib.Get()))
        return nullptr;
    return dib.Release();
}
