#include "preview_pipeline.h"

#include "block_lock.h"
#include "imgtk32.h"

#include <cstring>

namespace {

// The library cannot take images of fewer than 16 colours.
bool IsCompressible(HDIB original)
{
    BlockLock dib(original);
    if (!IsWellFormedDib(dib.Data(), dib.Size()))
        return false;
    const DWORD colors = DibNumColors(dib.Data());
    return colors == 0 || colors >= 16;
}

// Writes the file header in front of the `dibSize` bytes of DIB at file + kFileHeaderSize.
void WriteFileHeader(BYTE* file, std::size_t dibSize)
{
    const BYTE* dib = file + kFileHeaderSize;
    WriteBitmapFileHeader(file, static_cast<DWORD>(dibSize + kFileHeaderSize),
                          static_cast<DWORD>(kFileHeaderSize + (DibFindBits(dib) - dib)));
}

HGLOBAL CopyIntoBmpFile(HDIB original, std::size_t size)
{
    BlockLock dib(original);
    if (!dib.Data() || size > kGlobalMaxBlockSize - kFileHeaderSize)
        return nullptr;
    HGLOBAL file = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + kFileHeaderSize);
    if (!file)
        return nullptr;
    BlockLock bytes(file);
    if (!bytes.Data()) {
        GlobalFree(file);
        return nullptr;
    }
    std::memcpy(bytes.Data() + kFileHeaderSize, dib.Data(), size);
    WriteFileHeader(bytes.Data(), size);
    return file;
}

// Grows the block by a file header and moves the DIB behind it; false when it cannot.
bool WrapInPlace(HDIB dib, std::size_t size)
{
    if (size > kGlobalMaxBlockSize - kFileHeaderSize || !GlobalReAlloc(dib, size + kFileHeaderSize, GMEM_MOVEABLE))
        return false;
    BlockLock bytes(dib);
    if (!bytes.Data()) {
        GlobalReAlloc(dib, size, GMEM_MOVEABLE);
        return false;
    }
    std::memmove(bytes.Data() + kFileHeaderSize, bytes.Data(), size);
    WriteFileHeader(bytes.Data(), size);
    return true;
}

void UnwrapInPlace(HGLOBAL file, std::size_t dibSize)
{
    {
        BlockLock bytes(file);
        if (bytes.Data())
            std::memmove(bytes.Data(), bytes.Data() + kFileHeaderSize, dibSize);
    }
    GlobalReAlloc(file, dibSize, GMEM_MOVEABLE); // shrinking never fails or moves data
}

HGLOBAL CompressFile(HGLOBAL file, const CompressionSettings& settings, LONG* compressedLength)
{
    HGLOBAL stream = nullptr;
    DWORD streamLength = 0;
    const LONG result = CodecCompress(file, static_cast<DWORD>(GlobalSize(file)), &stream, &streamLength,
                                      settings.format, settings.qFactor);
    // A success without a stream, or with a length its block cannot hold, is no success.
    if (result != 0 || !stream || streamLength > GlobalSize(stream)) {
        if (stream)
            GlobalFree(stream);
        return nullptr;
    }
    *compressedLength = static_cast<LONG>(streamLength);
    return stream;
}

} // namespace

HDIB MakePreviewDib(HDIB original, LONG* compressedLength)
{
    LoadCompressionSettings();
    return RoundTripDib(original, compressionSettings, compressedLength);
}

HDIB RoundTripDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength,
                  const StreamObserver& onStream, FileWrapping wrapping)
{
    HGLOBAL stream = CompressDib(original, settings, compressedLength, wrapping);
    if (!stream)
        return nullptr;
    if (onStream) {
        BlockLock bytes(stream);
        onStream(bytes.Data(), static_cast<std::size_t>(*compressedLength));
    }
    HDIB preview = DecompressToDib(stream, settings.colorRes);
    GlobalFree(stream);
    if (preview)
        NormalizeDibHeader(preview);
    return preview;
}

HGLOBAL CompressDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength, FileWrapping wrapping)
{
    *compressedLength = 0;
    if (settings.compressionOn == 0 || !IsCompressible(original))
        return nullptr;
    const std::size_t size = GlobalSize(original);
    if (wrapping == FileWrapping::InPlace && WrapInPlace(original, size)) {
        HGLOBAL stream = CompressFile(original, settings, compressedLength);
        UnwrapInPlace(original, size);
        return stream;
    }
    HGLOBAL file = CopyIntoBmpFile(original, size);
    if (!file)
        return nullptr;
    HGLOBAL stream = CompressFile(file, settings, compressedLength);
    GlobalFree(file);
    return stream;
}

HDIB DecompressToDib(HGLOBAL stream, LONG colorRes)
{
    if (!stream)
        return nullptr;
    HGLOBAL file = nullptr;
    DWORD length = 0;
    const LONG result = CodecDecompress(stream, static_cast<DWORD>(GlobalSize(stream)), &file, &length, colorRes);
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
