/*
 * Implements the imaging library's C entry points on top of the JPEG codec and the DIB decoder.
 * Compression entries go through CompressBlock, which checks the pointers, turns scheme and factor
 * into JpegSettings and locks the input. They then go through CompressDibBytes, which reads the
 * DIB format, opens a row reader and encodes. Decompression entries go through DecompressBlock,
 * which checks the colour resolution and locks the stream for DecodeJpeg. CodecPreviewDib chains
 * one compression and one decode through a temporary stream.
 */
#include "imgtk32.h"

#include "bitmap_layout.h"
#include "block_lock.h"
#include "jpeg_codec.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The scheme is matched before the factor is checked, so an unknown scheme reports IMGTK_E_SCHEME
// whatever the factor is. `error` is written only on failure. Scheme 20 alone sets progressive,
// which selects the 1..100 range: factor 1 gives quality 100 and factor 100 gives 1.
std::optional<JpegSettings> SettingsFor(LONG scheme, LONG qFactor, LONG& error)
{
    JpegSettings settings;
    switch (scheme) {
    case 10: settings.sampling = ChromaSampling::Full; break;
    case 23: settings.sampling = ChromaSampling::Horizontal; break;
    case 21: settings.sampling = ChromaSampling::Both; break;
    case 20:
        settings.sampling = ChromaSampling::Both;
        settings.progressive = true;
        break;
    default: error = IMGTK_E_SCHEME; return std::nullopt;
    }
    if (settings.progressive) {
        if (qFactor < 1 || qFactor > 100) {
            error = IMGTK_E_QFACTOR;
            return std::nullopt;
        }
        settings.quality = 101 - qFactor;
    } else {
        if (qFactor < 1 || qFactor > 255) {
            error = IMGTK_E_QFACTOR;
            return std::nullopt;
        }
        // Worked numbers: qFactor 2 gives 100. qFactor 128 gives 100 − 126·99/253 ≈ 50.70, which
        // rounds to 51. qFactor 255 gives 1, and qFactor 1 gives 100.39, which rounds to 100.
        const double quality = std::round(100.0 - (qFactor - 2) * 99.0 / 253.0);
        settings.quality = static_cast<int>(std::clamp(quality, 1.0, 100.0));
    }
    return settings;
}

// 0 keeps the stream's own colours, 8 quantises to 256, 24 gives full colour.
bool IsColorRes(LONG colorRes)
{
    return colorRes == 0 || colorRes == 8 || colorRes == 24;
}

// Decoder failures collapse into the library's coarser codes. A value outside the listed cases
// falls through to IMGTK_E_BMP_HEADER.
LONG ResultOf(DibError error)
{
    switch (error) {
    case DibError::None: return IMGTK_OK;
    case DibError::HeaderSize:
    case DibError::Planes:
    case DibError::BitCount:
    case DibError::Compression: return IMGTK_E_BMP_HEADER;
    case DibError::Dimensions: return IMGTK_E_BMP_DIMENSIONS;
    case DibError::TooLarge: return IMGTK_E_BMP_TOO_LARGE;
    case DibError::Palette:
    case DibError::Masks:
    case DibError::PixelOffset: return IMGTK_E_BMP_LAYOUT;
    case DibError::Truncated: return IMGTK_E_BMP_TRUNCATED;
    case DibError::PaletteIndex: return IMGTK_E_BMP_PALETTE_INDEX;
    case DibError::NoMemory: return IMGTK_E_NO_MEMORY;
    }
    return IMGTK_E_BMP_HEADER;
}

} // namespace

namespace {

// Checks what both compression entries take, locks the input block and hands its first
// `length` bytes to `compress(data, length, settings)`.
template <typename Compress>
LONG CompressBlock(HGLOBAL input, DWORD length, HGLOBAL* stream, DWORD* streamLength, LONG scheme, LONG qFactor,
                   Compress compress)
{
    if (!input || !stream || !streamLength)
        return IMGTK_E_ARGUMENT;
    *stream = nullptr;
    // *stream is already null here, so every later failure returns with it null.
    LONG error = IMGTK_OK;
    const auto settings = SettingsFor(scheme, qFactor, error);
    if (!settings)
        return error;
    BlockLock block(input);
    // `length` may fall short of the block's size but not exceed it. The block stays locked while
    // `compress` runs.
    if (!block.Data() || length > block.Size())
        return IMGTK_E_HANDLE;
    return compress(block.Data(), static_cast<std::size_t>(length), *settings);
}

// `statedOffset`: where the pixels start, counted from the DIB's header; 0 (or any
// offset into the header or the colour table) for right after the table.
LONG CompressDibBytes(const BYTE* dib, std::size_t dibSize, std::size_t statedOffset, const JpegSettings& settings,
                      HGLOBAL* stream, DWORD* streamLength)
{
    // ReadDibFormat settles where the pixels start from the stated offset. The row reader gets
    // only the bytes from there to the end.
    DibFormat format;
    if (const DibError failure = ReadDibFormat(dib, dibSize, statedOffset, format); failure != DibError::None)
        return ResultOf(failure);
    DibRowReader rows;
    if (const DibError failure = rows.Open(format, dib + format.pixelOffset, dibSize - format.pixelOffset);
        failure != DibError::None)
        return ResultOf(failure);
    return EncodeJpeg(format, rows, settings, stream, streamLength);
}

// Checks what both decompression entries take and locks the stream for `decode`.
template <typename Decode>
LONG DecompressBlock(HGLOBAL stream, DWORD streamLength, HGLOBAL* output, DWORD* outputLength, LONG colorRes,
                     Decode decode)
{
    if (!stream || !output || !outputLength)
        return IMGTK_E_ARGUMENT;
    *output = nullptr;
    if (!IsColorRes(colorRes))
        return IMGTK_E_COLORRES;
    BlockLock data(stream);
    if (!data.Data() || streamLength > data.Size())
        return IMGTK_E_HANDLE;
    return decode(data.Data(), static_cast<std::size_t>(streamLength));
}

} // namespace

extern "C" LONG CodecCompress(HGLOBAL bmpFile, DWORD bmpLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme,
                              LONG qFactor)
{
    return CompressBlock(bmpFile, bmpLength, stream, streamLength, scheme, qFactor,
                         [&](const BYTE* data, std::size_t length, const JpegSettings& settings) -> LONG {
                             // Eighteen bytes are the least that hold the file header and the
                             // DIB's 4-byte header-size word.
                             if (length < kFileHeaderSize + 4 || ReadLE16(data + kBfType) != kBitmapFileType)
                                 return IMGTK_E_NOT_BMP;
                             const DWORD offBits = ReadLE32(data + kBfOffBits);
                             if (offBits > length)
                                 return IMGTK_E_BMP_LAYOUT;
                             // bfOffBits counts from the file's start, while the DIB parser counts
                             // from the header. For example, bfOffBits 54 becomes 40, right after
                             // a 40-byte info header with no colour table. A value under 14
                             // becomes 0, which means right after the table.
                             const std::size_t statedOffset =
                                 offBits >= kFileHeaderSize ? offBits - kFileHeaderSize : 0;
                             return CompressDibBytes(data + kFileHeaderSize, length - kFileHeaderSize, statedOffset,
                                                     settings, stream, streamLength);
                         });
}

extern "C" LONG CodecCompressDib(HGLOBAL dib, DWORD dibLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme,
                                 LONG qFactor)
{
    return CompressBlock(dib, dibLength, stream, streamLength, scheme, qFactor,
                         [&](const BYTE* data, std::size_t length, const JpegSettings& settings) {
                             // Stated offset 0 means the pixels are taken to follow the colour
                             // table or masks directly.
                             return CompressDibBytes(data, length, 0, settings, stream, streamLength);
                         });
}

extern "C" LONG CodecDecompress(HGLOBAL stream, DWORD streamLength, HGLOBAL* bmpFile, DWORD* bmpLength, LONG colorRes)
{
    return DecompressBlock(stream, streamLength, bmpFile, bmpLength, colorRes, [&](const BYTE* data, std::size_t size) {
        return DecodeJpeg(data, size, colorRes, BmpForm::File, bmpFile, bmpLength);
    });
}

extern "C" LONG CodecDecompressDib(HGLOBAL stream, DWORD streamLength, HGLOBAL* dib, DWORD* dibLength, LONG colorRes,
                                   CodecRowsDone onRows, void* context)
{
    return DecompressBlock(stream, streamLength, dib, dibLength, colorRes, [&](const BYTE* data, std::size_t size) {
        return DecodeJpeg(data, size, colorRes, BmpForm::PackedDib, dib, dibLength, {onRows, context});
    });
}

extern "C" LONG CodecPreviewDib(HGLOBAL dib, DWORD dibLength, HGLOBAL* preview, DWORD* previewLength, LONG scheme,
                                LONG qFactor, LONG colorRes, CodecRowsDone onRows, void* context)
{
    if (!preview || !previewLength)
        return IMGTK_E_ARGUMENT;
    *preview = nullptr;
    // This is checked before compressing, so a bad colour resolution is refused without spending
    // an encode.
    if (!IsColorRes(colorRes))
        return IMGTK_E_COLORRES;
    HGLOBAL stream = nullptr;
    DWORD streamLength = 0;
    const LONG compressed =
        CompressBlock(dib, dibLength, &stream, &streamLength, scheme, qFactor,
                      [&](const BYTE* data, std::size_t length, JpegSettings settings) {
                          // `settings` is taken by value, so these changes stay inside the
                          // preview. The quality still comes from the scheme's factor mapping,
                          // which is 101 − qFactor for scheme 20 even though this stream is
                          // baseline.
                          settings.progressive = false;
                          settings.optimizeCoding = false;
                          return CompressDibBytes(data, length, 0, settings, &stream, &streamLength);
                      });
    if (compressed != IMGTK_OK)
        return compressed;
    LONG result = IMGTK_E_HANDLE;
    if (BlockLock bytes(stream); bytes.Data())
        result = DecodeJpeg(bytes.Data(), streamLength, colorRes, BmpForm::PackedDib, preview, previewLength,
                            {onRows, context});
    // The intermediate stream is freed on every path after a successful compression, whether or
    // not decoding worked.
    GlobalFree(stream);
    return result;
}

extern "C" LONG CodecJpegQuality(LONG scheme, LONG qFactor)
{
    LONG error = IMGTK_OK;
    const auto settings = SettingsFor(scheme, qFactor, error);
    // The code SettingsFor writes is dropped, so any refusal reads as 0.
    return settings ? settings->quality : 0;
}
