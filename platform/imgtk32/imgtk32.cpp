#include "imgtk32.h"

#include "bitmap_layout.h"
#include "block_lock.h"
#include "jpeg_codec.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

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
        const double quality = std::round(100.0 - (qFactor - 2) * 99.0 / 253.0);
        settings.quality = static_cast<int>(std::clamp(quality, 1.0, 100.0));
    }
    return settings;
}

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

extern "C" LONG CodecCompress(HGLOBAL bmpFile, DWORD bmpLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme,
                              LONG qFactor)
{
    if (!bmpFile || !stream || !streamLength)
        return IMGTK_E_ARGUMENT;
    *stream = nullptr;
    LONG error = IMGTK_OK;
    const auto settings = SettingsFor(scheme, qFactor, error);
    if (!settings)
        return error;

    BlockLock file(bmpFile);
    if (!file.Data() || bmpLength > file.Size())
        return IMGTK_E_HANDLE;
    const BYTE* data = file.Data();
    if (bmpLength < kFileHeaderSize + 4 || ReadLE16(data + kBfType) != kBitmapFileType)
        return IMGTK_E_NOT_BMP;
    const DWORD offBits = ReadLE32(data + kBfOffBits);
    if (offBits > bmpLength)
        return IMGTK_E_BMP_LAYOUT;

    const BYTE* dib = data + kFileHeaderSize;
    const std::size_t dibSize = bmpLength - kFileHeaderSize;
    DibFormat format;
    const std::size_t statedOffset = offBits >= kFileHeaderSize ? offBits - kFileHeaderSize : 0;
    if (const DibError failure = ReadDibFormat(dib, dibSize, statedOffset, format); failure != DibError::None)
        return ResultOf(failure);
    DibRowReader rows;
    if (const DibError failure = rows.Open(format, dib + format.pixelOffset, dibSize - format.pixelOffset);
        failure != DibError::None)
        return ResultOf(failure);
    return EncodeJpeg(format, rows, *settings, stream, streamLength);
}

extern "C" LONG CodecDecompress(HGLOBAL stream, DWORD streamLength, HGLOBAL* bmpFile, DWORD* bmpLength, LONG colorRes)
{
    if (!stream || !bmpFile || !bmpLength)
        return IMGTK_E_ARGUMENT;
    *bmpFile = nullptr;
    if (colorRes != 0 && colorRes != 8 && colorRes != 24)
        return IMGTK_E_COLORRES;
    BlockLock data(stream);
    if (!data.Data() || streamLength > data.Size())
        return IMGTK_E_HANDLE;
    return DecodeJpeg(data.Data(), streamLength, colorRes, bmpFile, bmpLength);
}

extern "C" LONG CodecJpegQuality(LONG scheme, LONG qFactor)
{
    LONG error = IMGTK_OK;
    const auto settings = SettingsFor(scheme, qFactor, error);
    return settings ? settings->quality : 0;
}
