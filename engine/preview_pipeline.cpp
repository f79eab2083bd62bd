#include "preview_pipeline.h"

#include "block_lock.h"
#include "byte_order.h"
#include "imgtk32.h"

#include <cstring>

namespace {

// Returns the in-memory BMP file for a locked, well-formed DIB of `size` bytes, or null.
HGLOBAL MakeBmpFile(const BYTE* dib, std::size_t size)
{
    if (size > kGlobalMaxBlockSize - kFileHeaderSize)
        return nullptr;
    HGLOBAL file = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + kFileHeaderSize);
    if (!file)
        return nullptr;
    auto* bytes = static_cast<BYTE*>(GlobalLock(file));
    if (!bytes) {
        GlobalFree(file);
        return nullptr;
    }
    WriteLE16(bytes, kBitmapFileType);
    WriteLE32(bytes + 2, static_cast<DWORD>(size + kFileHeaderSize));
    WriteLE32(bytes + 10, static_cast<DWORD>(kFileHeaderSize + (DibFindBits(dib) - dib)));
    std::memcpy(bytes + kFileHeaderSize, dib, size);
    GlobalUnlock(file);
    return file;
}

} // namespace

HDIB MakePreviewDib(HDIB original, LONG* compressedLength)
{
    LoadCompressionSettings();
    return RoundTripDib(original, compressedLength);
}

HDIB RoundTripDib(HDIB original, LONG* compressedLength,
                  const std::function<void(const BYTE* stream, std::size_t length)>& onStream)
{
    HGLOBAL stream = CompressDib(original, compressedLength);
    if (!stream)
        return nullptr;
    if (onStream) {
        BlockLock bytes(stream);
        onStream(bytes.Data(), static_cast<std::size_t>(*compressedLength));
    }
    HDIB preview = DecompressToDib(stream);
    GlobalFree(stream);
    if (preview)
        NormalizeDibHeader(preview);
    return preview;
}

HGLOBAL CompressDib(HDIB original, LONG* compressedLength)
{
    *compressedLength = 0;
    if (compressionSettings.compressionOn == 0)
        return nullptr;
    BlockLock dib(original);
    if (!IsWellFormedDib(dib.Data(), dib.Size()))
        return nullptr;
    // The library cannot take images of fewer than 16 colours.
    const WORD colors = DibNumColors(dib.Data());
    if (colors >= 1 && colors <= 15)
        return nullptr;
    HGLOBAL file = MakeBmpFile(dib.Data(), dib.Size());
    if (!file)
        return nullptr;

    HGLOBAL stream = nullptr;
    DWORD streamLength = 0;
    const LONG result = CodecCompress(file, static_cast<DWORD>(GlobalSize(file)), &stream, &streamLength,
                                      compressionSettings.format, compressionSettings.qFactor);
    GlobalFree(file);
    // A success without a stream, or with a length its block cannot hold, is no success.
    if (result != 0 || !stream || streamLength > GlobalSize(stream)) {
        if (stream)
            GlobalFree(stream);
        return nullptr;
    }
    *compressedLength = static_cast<LONG>(streamLength);
    return stream;
}

HDIB DecompressToDib(HGLOBAL stream)
{
    if (!stream)
        return nullptr;
    HGLOBAL file = nullptr;
    DWORD length = 0;
    const LONG result =
        CodecDecompress(stream, static_cast<DWORD>(GlobalSize(stream)), &file, &length, compressionSettings.colorRes);
    if (result != 0 || !file || length < kFileHeaderSize || length > GlobalSize(file)) {
        if (file)
            GlobalFree(file);
        return nullptr;
    }
    bool wellFormed = false;
    {
        BlockLock bytes(file);
        if (bytes.Data()) {
            std::memmove(bytes.Data(), bytes.Data() + kFileHeaderSize, length - kFileHeaderSize);
            wellFormed = IsWellFormedDib(bytes.Data(), length - kFileHeaderSize);
        }
    }
    if (!wellFormed) {
        GlobalFree(file);
        return nullptr;
    }
    return file;
}
