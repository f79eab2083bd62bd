#include "preview_pipeline.h"

#include "block_lock.h"
#include "imgtk32.h"

#include <cstring>

namespace {

// Whether the settings compress at all and the library can take the image: not one of
// fewer than 16 colours.
bool WillCompress(HDIB original, const CompressionSettings& settings)
{
    if (settings.compressionOn == 0)
        return false;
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

HGLOBAL Compress(HGLOBAL input, CodecForm form, const CompressionSettings& settings, LONG* compressedLength)
{
    const auto compress = form == CodecForm::PackedDib ? CodecCompressDib : CodecCompress;
    HGLOBAL stream = nullptr;
    DWORD streamLength = 0;
    const LONG result = compress(input, static_cast<DWORD>(GlobalSize(input)), &stream, &streamLength, settings.format,
                                 settings.qFactor);
    // A success without a stream, or with a length its block cannot hold, is no success.
    if (result != 0 || !stream || streamLength > GlobalSize(stream)) {
        if (stream)
            GlobalFree(stream);
        return nullptr;
    }
    *compressedLength = static_cast<LONG>(streamLength);
    return stream;
}

// Moves the packed DIB of a bitmap file of `length` bytes to the start of its block;
// false when it is not a well-formed one.
bool MoveDibOutOfFile(HGLOBAL file, DWORD length)
{
    BlockLock bytes(file);
    if (!bytes.Data() || length < kFileHeaderSize)
        return false;
    std::memmove(bytes.Data(), bytes.Data() + kFileHeaderSize, length - kFileHeaderSize);
    return IsWellFormedDib(bytes.Data(), length - kFileHeaderSize);
}

void TellRows(void* observer, const BYTE* image, DWORD length, LONG rows)
{
    (*static_cast<const RowsObserver*>(observer))(image, length, rows);
}

// The library's decoded image as a packed DIB in its own block, or null (and the block
// freed, after `onRows` has let go of it) when the call failed or gave no sound image.
HDIB TakeDecoded(LONG result, HGLOBAL image, DWORD length, CodecForm form, const RowsObserver& onRows)
{
    bool wellFormed = result == 0 && image && length <= GlobalSize(image);
    if (wellFormed) {
        if (form == CodecForm::PackedDib) {
            BlockLock bytes(image);
            wellFormed = IsWellFormedDib(bytes.Data(), length);
        } else {
            wellFormed = MoveDibOutOfFile(image, length);
        }
    }
    if (!wellFormed) {
        if (onRows && image)
            onRows(nullptr, 0, -1); // whoever reads it must let go first
        if (image)
            GlobalFree(image);
        return nullptr;
    }
    return image;
}

} // namespace

HDIB MakePreviewDib(HDIB original, LONG* compressedLength)
{
    LoadCompressionSettings();
    return RoundTripDib(original, compressionSettings, compressedLength);
}

HDIB RoundTripDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength,
                  const StreamObserver& onStream, CodecForm form, const RowsObserver& onRows)
{
    HGLOBAL stream = CompressDib(original, settings, compressedLength, form);
    if (!stream)
        return nullptr;
    if (onStream) {
        BlockLock bytes(stream);
        onStream(bytes.Data(), static_cast<std::size_t>(*compressedLength));
    }
    HDIB preview = DecompressToDib(stream, settings.colorRes, form, onRows);
    GlobalFree(stream);
    if (preview)
        NormalizeDibHeader(preview);
    return preview;
}

HGLOBAL CompressDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength, CodecForm form)
{
    *compressedLength = 0;
    if (!WillCompress(original, settings))
        return nullptr;
    if (form == CodecForm::PackedDib)
        return Compress(original, form, settings, compressedLength);
    HGLOBAL file = CopyIntoBmpFile(original, GlobalSize(original));
    if (!file)
        return nullptr;
    HGLOBAL stream = Compress(file, form, settings, compressedLength);
    GlobalFree(file);
    return stream;
}

HDIB DecompressToDib(HGLOBAL stream, LONG colorRes, CodecForm form, const RowsObserver& onRows)
{
    if (!stream)
        return nullptr;
    HGLOBAL image = nullptr;
    DWORD length = 0;
    const auto streamLength = static_cast<DWORD>(GlobalSize(stream));
    const LONG result = form == CodecForm::PackedDib
                            ? CodecDecompressDib(stream, streamLength, &image, &length, colorRes,
                                                 onRows ? TellRows : nullptr, const_cast<RowsObserver*>(&onRows))
                            : CodecDecompress(stream, streamLength, &image, &length, colorRes);
    return TakeDecoded(result, image, length, form, onRows);
}

HDIB QuickPreviewDib(HDIB original, const CompressionSettings& settings, const RowsObserver& onRows)
{
    if (!WillCompress(original, settings))
        return nullptr;
    HGLOBAL image = nullptr;
    DWORD length = 0;
    const LONG result = CodecPreviewDib(original, static_cast<DWORD>(GlobalSize(original)), &image, &length,
                                        settings.format, settings.qFactor, settings.colorRes,
                                        onRows ? TellRows : nullptr, const_cast<RowsObserver*>(&onRows));
    return TakeDecoded(result, image, length, CodecForm::PackedDib, onRows);
}
