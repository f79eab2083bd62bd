#include "dib_file.h"

namespace {

constexpr UINT kFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

class OpenFile {
public:
    explicit OpenFile(LPCSTR path) : m_file(_lopen(path, OF_READ)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (m_file != HFILE_ERROR)
            _lclose(m_file);
    }
    bool IsOpen() const { return m_file != HFILE_ERROR; }
    UINT Read(void* buffer, UINT count) const { return _lread(m_file, buffer, count); }

private:
    HFILE m_file;
};

// Reads the rest of the file in chunks into a growing block; null on a read error or
// when memory runs out.
HDIB ReadRemainder(const OpenFile& file)
{
    HDIB dib = GlobalAlloc(kFlags, kDibReadChunk);
    if (!dib)
        return nullptr;
    SIZE_T total = 0;
    for (;;) {
        auto* data = static_cast<BYTE*>(GlobalLock(dib));
        const UINT got = data ? file.Read(data + total, kDibReadChunk) : static_cast<UINT>(HFILE_ERROR);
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
    OpenFile file(path);
    if (!file.IsOpen())
        return nullptr;

    BYTE fileHeader[kFileHeaderSize];
    if (file.Read(fileHeader, sizeof fileHeader) != sizeof fileHeader || fileHeader[0] != 'B' ||
        fileHeader[1] != 'M')
        return nullptr;

    HDIB dib = ReadRemainder(file);
    if (dib && !IsWellFormedDib(dib)) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}
