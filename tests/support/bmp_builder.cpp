#include "bmp_builder.h"

#include "byte_order.h"

#include <cstdlib>

std::size_t RowBytes(int bitCount, int width)
{
    return 4 * ((static_cast<std::size_t>(bitCount) * static_cast<std::size_t>(std::abs(width)) + 31) / 32);
}

Bytes MakeDib(const DibSpec& spec)
{
    const bool core = spec.headerSize != 40;
    Bytes dib(spec.headerSize, 0);
    WriteLE32(dib.data(), spec.headerSize);
    if (core && spec.headerSize == 12) {
        WriteLE16(&dib[4], static_cast<std::uint16_t>(spec.width));
        WriteLE16(&dib[6], static_cast<std::uint16_t>(spec.height));
        WriteLE16(&dib[8], 1);
        WriteLE16(&dib[10], spec.bitCount);
    } else {
        WriteLE32(&dib[4], static_cast<std::uint32_t>(spec.width));
        WriteLE32(&dib[8], static_cast<std::uint32_t>(spec.height));
        WriteLE16(&dib[12], 1);
        WriteLE16(&dib[14], spec.bitCount);
        WriteLE32(&dib[16], spec.compression);
        WriteLE32(&dib[20], spec.sizeImage);
        WriteLE32(&dib[32], spec.clrUsed);
        WriteLE32(&dib[36], spec.clrImportant);
    }
    const std::size_t entryBytes = spec.headerSize == 12 ? 3 : 4;
    for (std::size_t i = 0; i < spec.paletteEntries; ++i) {
        const auto level = static_cast<std::uint8_t>(spec.paletteEntries > 1 ? i * 255 / (spec.paletteEntries - 1) : 0);
        dib.push_back(level);                                  // blue
        dib.push_back(static_cast<std::uint8_t>(255 - level)); // green
        dib.push_back(static_cast<std::uint8_t>(i * 37));      // red
        if (entryBytes == 4)
            dib.push_back(0);
    }
    if (spec.pixels.empty())
        dib.resize(dib.size() + RowBytes(spec.bitCount, spec.width) * std::abs(spec.height), 0);
    else
        dib.insert(dib.end(), spec.pixels.begin(), spec.pixels.end());
    dib.resize(dib.size() + spec.extraBytes, 0);
    return dib;
}

Bytes MakeBmpFile(const Bytes& dib, std::uint32_t offBits)
{
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    WriteLE32(&file[2], static_cast<std::uint32_t>(dib.size() + 14));
    WriteLE32(&file[10], offBits);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

Bytes MakeBmpFile(const DibSpec& spec)
{
    const std::size_t entryBytes = spec.headerSize == 12 ? 3 : 4;
    return MakeBmpFile(MakeDib(spec), static_cast<std::uint32_t>(14 + spec.headerSize + spec.paletteEntries * entryBytes));
}
