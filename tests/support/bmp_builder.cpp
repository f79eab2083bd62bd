/*
 * Builds bitmap bytes in memory for tests. MakeDib writes either a 12-byte core header or an
 * info-style header, then a palette it makes up, then the caller's pixels or a zero-filled image
 * of the full size, then optional slack bytes. Rgb24Spec fills the pixels of a 24-bit spec from a
 * callback. The MakeBmpFile overloads put a file header in front, and the spec overload works out
 * the pixel offset from the header and palette sizes.
 */
#include "bmp_builder.h"

#include <cstdlib>

DibSpec Rgb24Spec(int width, int height, const std::function<int(int x, int y, int channel)>& pixel)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    const std::size_t stride = DibRowStride(24, static_cast<std::uint64_t>(width));
    spec.pixels.assign(stride * static_cast<std::size_t>(height), 0);
    // Row y, counted from the top, is written to buffer row height-1-y, because DIB rows are
    // stored bottom-up. With height 2, y = 0 lands in buffer row 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                spec.pixels[static_cast<std::size_t>(height - 1 - y) * stride + 3 * static_cast<std::size_t>(x) + c] =
                    static_cast<std::uint8_t>(pixel(x, y, c));
    return spec;
}

Bytes MakeDib(const DibSpec& spec)
{
    // Only the exact core size selects 16-bit fields; every other size, 108 and 124 included, gets
    // the info fields, and its remaining header bytes stay zero.
    const bool core = spec.headerSize == kCoreHeaderSize;
    Bytes dib(spec.headerSize, 0);
    WriteLE32(dib.data(), spec.headerSize);
    if (core) {
        // Core width and height are 16-bit, so larger values are truncated.
        WriteLE16(&dib[kBcWidth], static_cast<std::uint16_t>(spec.width));
        WriteLE16(&dib[kBcHeight], static_cast<std::uint16_t>(spec.height));
        WriteLE16(&dib[kBcPlanes], 1);
        WriteLE16(&dib[kBcBitCount], spec.bitCount);
    } else {
        WriteLE32(&dib[kBiWidth], static_cast<std::uint32_t>(spec.width));
        WriteLE32(&dib[kBiHeight], static_cast<std::uint32_t>(spec.height));
        WriteLE16(&dib[kBiPlanes], 1);
        WriteLE16(&dib[kBiBitCount], spec.bitCount);
        WriteLE32(&dib[kBiCompression], spec.compression);
        WriteLE32(&dib[kBiSizeImage], spec.sizeImage);
        WriteLE32(&dib[kBiClrUsed], spec.clrUsed);
        WriteLE32(&dib[kBiClrImportant], spec.clrImportant);
    }
    // Core palette entries are three bytes; the others add a zero reserved byte.
    const std::size_t entryBytes = core ? 3 : 4;
    for (std::size_t i = 0; i < spec.paletteEntries; ++i) {
        // Blue runs evenly from 0 to 255 over the entries: 3 entries give 0, 127 and 255. Red is
        // i*37 cut to 8 bits, so i = 7 gives 3.
        const auto level = static_cast<std::uint8_t>(spec.paletteEntries > 1 ? i * 255 / (spec.paletteEntries - 1) : 0);
        dib.push_back(level);                                  // blue
        dib.push_back(static_cast<std::uint8_t>(255 - level)); // green
        dib.push_back(static_cast<std::uint8_t>(i * 37));      // red
        if (entryBytes == 4)
            dib.push_back(0);
    }
    // The size uses the absolute width and height, so a negative (top-down) height still gets a
    // full image of zero bytes.
    if (spec.pixels.empty())
        dib.resize(dib.size() + DibRowStride(spec.bitCount, std::abs(spec.width)) * std::abs(spec.height), 0);
    else
        dib.insert(dib.end(), spec.pixels.begin(), spec.pixels.end());
    dib.resize(dib.size() + spec.extraBytes, 0);
    return dib;
}

Bytes MakeBmpFile(const Bytes& dib, std::uint32_t offBits)
{
    Bytes file(kFileHeaderSize, 0);
    // bfSize counts the file header plus the DIB; offBits is passed through unchanged, so a test
    // can point it anywhere.
    WriteBitmapFileHeader(file.data(), static_cast<DWORD>(dib.size() + kFileHeaderSize), offBits);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

Bytes MakeBmpFile(const DibSpec& spec)
{
    const std::size_t entryBytes = spec.headerSize == kCoreHeaderSize ? 3 : 4;
    // The offset lies past the file header, the DIB header and the palette: an info header with
    // 256 entries gives 14 + 40 + 1024 = 1078.
    return MakeBmpFile(MakeDib(spec), static_cast<std::uint32_t>(kFileHeaderSize + spec.headerSize +
                                                                 spec.paletteEntries * entryBytes));
}
