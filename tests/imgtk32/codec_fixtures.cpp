/*
 * Builds test bitmaps and wraps the codec library's entry points for the tests. PhotoColor gives
 * each pixel a smooth colour, and MakeImageFile stores that picture as a BMP file in one of the
 * Depth layouts. Palette depths get a colour ramp indexed by brightness, and Rle8 gets run-length
 * rows. DibOfFile strips the file header to make a DIB block. Compress and Decompress call
 * CodecCompress and CodecDecompress and collect the result code, the output block and its length.
 * JpegComponents reads the component count from a JPEG frame header.
 */
#include "codec_fixtures.h"

#include "byte_order.h"

#include <cmath>

Rgb PhotoColor(int x, int y)
{
    // Each channel is clamped to 0..255 before truncation. For example, pixel (0,0) gives red 128,
    // green 200 and blue 60.
    const auto channel = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
    return {channel(128 + 90 * std::sin(x / 9.0) + y), channel(120 + 80 * std::cos(y / 11.0)),
            channel(60 + 2 * x + 50 * std::sin((x + y) / 15.0))};
}

// Label for test names; "?" is returned for any value outside the listed enumerators.
const char* DepthName(Depth depth)
{
    switch (depth) {
    case Depth::Pal4: return "Pal4";
    case Depth::Pal8: return "Pal8";
    case Depth::Gray8: return "Gray8";
    case Depth::Core8: return "Core8";
    case Depth::Rle8: return "Rle8";
    case Depth::Rgb16: return "Rgb16";
    case Depth::Rgb24: return "Rgb24";
    case Depth::Rgb24TopDown: return "Rgb24TopDown";
    case Depth::Rgb32: return "Rgb32";
    }
    return "?";
}

namespace {

// Palette images: a colour ramp, indices following the picture's brightness.
std::uint8_t IndexAt(int x, int y, int entries)
{
    const Rgb c = PhotoColor(x, y);
    // The index scales the channel sum, at most 765, into 0..entries-1. For pixel (0,0), the sum
    // 388 gives 388*256/768 = 129 for 256 entries, and 8 for 16 entries.
    return static_cast<std::uint8_t>((c.red + c.green + c.blue) * entries / (3 * 256));
}

Bytes PaletteBytes(int entries, bool core, bool gray)
{
    Bytes table;
    for (int i = 0; i < entries; ++i) {
        // Levels are spread evenly from 0 to 255, in steps of 17 for 16 entries. The gray table
        // has equal channels. The colour table has blue falling as green rises, with red at half
        // of green.
        const auto level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
        table.push_back(gray ? level : static_cast<std::uint8_t>(255 - level)); // blue
        table.push_back(level);                                                 // green
        table.push_back(gray ? level : static_cast<std::uint8_t>(level / 2));   // red
        if (!core)
            table.push_back(0);
    }
    return table;
}

// Encodes rows bottom row first, as runs of at most 255 equal indices. Every row ends with 0,0,
// and the stream then ends with 0,1.
Bytes Rle8Pixels(int width, int height, int entries)
{
    Bytes data;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row; // bottom-up
        for (int x = 0; x < width;) {
            const std::uint8_t index = IndexAt(x, y, entries);
            int run = 1;
            while (x + run < width && run < 255 && IndexAt(x + run, y, entries) == index)
                ++run;
            data.push_back(static_cast<std::uint8_t>(run));
            data.push_back(index);
            x += run;
        }
        data.push_back(0);
        data.push_back(0);
    }
    data.push_back(0);
    data.push_back(1);
    return data;
}

} // namespace

Bytes MakeImageFile(Depth depth, int width, int height)
{
    DibSpec spec;
    spec.width = width;
    // Only Rgb24TopDown is stored top-down, marked by a negative height.
    spec.height = depth == Depth::Rgb24TopDown ? -height : height;
    const bool core = depth == Depth::Core8;
    if (core)
        spec.headerSize = 12;
    int entries = 0;
    switch (depth) {
    case Depth::Pal4:
        spec.bitCount = 4;
        entries = 16;
        break;
    case Depth::Pal8:
    case Depth::Gray8:
    case Depth::Core8:
    case Depth::Rle8:
        spec.bitCount = 8;
        entries = 256;
        break;
    case Depth::Rgb16: spec.bitCount = 16; break;
    case Depth::Rgb24:
    case Depth::Rgb24TopDown: spec.bitCount = 24; break;
    case Depth::Rgb32: spec.bitCount = 32; break;
    }
    Bytes pixels;
    if (depth == Depth::Rle8) {
        // The value 1 is BI_RLE8 in the Windows bitmap format.
        spec.compression = 1;
        pixels = Rle8Pixels(width, height, entries);
    } else {
        const std::size_t stride = DibRowStride(spec.bitCount, width);
        pixels.assign(stride * height, 0);
        for (int row = 0; row < height; ++row) {
            // Maps a stored row to its picture row: the same index for top-down files, and counted
            // from the bottom otherwise.
            const int y = spec.height < 0 ? row : height - 1 - row;
            std::uint8_t* out = &pixels[row * stride];
            for (int x = 0; x < width; ++x) {
                const Rgb c = PhotoColor(x, y);
                switch (spec.bitCount) {
                // Even x takes the high nibble and odd x the low nibble.
                case 4: out[x / 2] |= static_cast<std::uint8_t>(IndexAt(x, y, 16) << (x % 2 ? 0 : 4)); break;
                case 8: out[x] = IndexAt(x, y, 256); break;
                case 16:
                    // Each channel keeps its top 5 bits, with red at bits 10 to 14 and bit 15 left
                    // clear.
                    WriteLE16(out + 2 * x,
                              static_cast<std::uint16_t>((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3));
                    break;
                case 24:
                    out[3 * x] = c.blue;
                    out[3 * x + 1] = c.green;
                    out[3 * x + 2] = c.red;
                    break;
                // The fourth byte of each 32-bit pixel stays zero from the earlier assign.
                case 32:
                    out[4 * x] = c.blue;
                    out[4 * x + 1] = c.green;
                    out[4 * x + 2] = c.red;
                    break;
                }
            }
        }
    }
    spec.pixels = pixels;
    Bytes dib = MakeDib(spec);
    // The palette is spliced in right after the header of MakeDib's output.
    const Bytes table = entries ? PaletteBytes(entries, core, depth == Depth::Gray8) : Bytes{};
    dib.insert(dib.begin() + spec.headerSize, table.begin(), table.end());
    // The pixel offset is 14 bytes of file header, plus the DIB header, plus the table.
    return MakeBmpFile(dib, static_cast<std::uint32_t>(14 + spec.headerSize + table.size()));
}

HGLOBAL DibOfFile(const Bytes& file)
{
    // Drops the 14-byte file header; the caller owns the returned block.
    return BlockFromBytes(Bytes(file.begin() + 14, file.end()));
}

CodecRun Compress(const Bytes& file, LONG scheme, LONG qFactor)
{
    HGLOBAL input = BlockFromBytes(file);
    CodecRun run;
    // The input block is freed once the call returns; run.block is left for the caller to free.
    run.result = CodecCompress(input, static_cast<DWORD>(file.size()), &run.block, &run.length, scheme, qFactor);
    GlobalFree(input);
    return run;
}

CodecRun Decompress(HGLOBAL stream, LONG colorRes, std::optional<DWORD> length)
{
    CodecRun run;
    // Without a length, the whole size of the block is passed, which can be larger than the data
    // it holds.
    run.result = CodecDecompress(stream, length.value_or(static_cast<DWORD>(GlobalSize(stream))), &run.block,
                                 &run.length, colorRes);
    return run;
}

int JpegComponents(const Bytes& stream)
{
    // Looks for a baseline (FFC0) or progressive (FFC2) frame marker. Byte 9 from the marker is
    // the component count, after 2 marker bytes, 2 length bytes, 1 precision byte and 2 bytes each
    // for height and width. The function returns 0 when no such marker is found.
    for (std::size_t i = 0; i + 10 < stream.size(); ++i)
        if (stream[i] == 0xFF && (stream[i + 1] == 0xC0 || stream[i + 1] == 0xC2))
            return stream[i + 9];
    return 0;
}
