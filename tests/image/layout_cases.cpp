/*
 * Builds the shared table of LayoutCase bitmap files. Each Layout gives a header size, a bit
 * depth, a compression, masks, a size, an orientation, a colour-table length and a gap. Make turns
 * one Layout into a complete file, together with the top-down colours it must show, its colour
 * count and the DIB block size. PixelValue chooses each pixel's stored value and its colour, and
 * StoredRows packs these as raw or run-length rows. Make then places the masks, the colour table,
 * the gap and the rows after the header. LayoutCases builds every case on its first call and
 * returns the same vector afterwards.
 */
#include "layout_cases.h"

#include "bmp_builder.h"

#include <bit>

namespace {

// Defaults are a 40-byte header, 24 bits, BI_RGB, 5 by 3 pixels, bottom-up rows, no clrUsed and no
// gap; each helper below changes one field of a copy.
struct Layout {
    std::string name;
    std::uint32_t headerSize = 40;
    std::uint16_t bits = 24;
    std::uint32_t compression = BI_RGB;
    std::array<std::uint32_t, 3> masks{}; // red, green, blue
    int width = 5;
    int height = 3;
    bool topDown = false;
    std::uint32_t clrUsed = 0;
    // Filler bytes of 0xAB placed between the colour table and the rows; the file's pixel offset
    // points past them.
    std::size_t gap = 0;
};

// Red, green and blue masks: 5-6-5 and 5-5-5 for 16 bits, then the top three bytes and the low
// three bytes of a 32-bit value.
constexpr std::array<std::uint32_t, 3> k565{0xF800, 0x07E0, 0x001F};
constexpr std::array<std::uint32_t, 3> k555{0x7C00, 0x03E0, 0x001F};
constexpr std::array<std::uint32_t, 3> kHighBytes{0xFF000000, 0x00FF0000, 0x0000FF00};
constexpr std::array<std::uint32_t, 3> kBgrx{0x00FF0000, 0x0000FF00, 0x000000FF};

// Entry colours come from byte arithmetic that wraps modulo 256. Entry 0 gives {1, 255, 9}, and
// entry 5 gives {116, 220, 58}, because 5*61+9 = 314 wraps to 58.
Bgr PaletteColour(unsigned i)
{
    return {static_cast<std::uint8_t>(i * 23 + 1), static_cast<std::uint8_t>(255 - i * 7),
            static_cast<std::uint8_t>(i * 61 + 9)};
}

// At 8 bits or fewer, the table has clrUsed entries, or a full 2^bits when clrUsed is 0. Above 8
// bits there is a table only when clrUsed is set, as in Info24ColourTable with 3 entries.
unsigned TableEntries(const Layout& l)
{
    if (l.bits <= 8)
        return l.clrUsed ? l.clrUsed : 1u << l.bits;
    return l.clrUsed;
}

// The value stored for pixel (x, y), y counted from the top, and the colour it shows.
std::uint32_t PixelValue(const Layout& l, int x, int y, Bgr& colour)
{
    if (l.bits <= 8) {
        // Each two neighbouring pixels share an index, so the run-length rows hold real runs. For
        // example, Info8Used20 at x=6, y=2 gives 3+6 = 9, taken modulo 20.
        const unsigned index = static_cast<unsigned>(x / 2 + 3 * y) % TableEntries(l);
        colour = PaletteColour(index);
        return index;
    }
    // These levels can pass 255. At 24 bits only the low byte of each is kept, and masked depths
    // keep as many low bits as the mask is wide. For example, x=7, y=2 gives r = 286, stored as
    // 30.
    const std::uint32_t r = static_cast<std::uint32_t>(x * 37 + y * 11 + 5);
    const std::uint32_t g = static_cast<std::uint32_t>(y * 53 + x * 3 + 7);
    const std::uint32_t b = static_cast<std::uint32_t>((x ^ y) * 29 + 1);
    if (l.bits == 24) {
        colour = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
        return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    }
    // BI_RGB implies 5-5-5 at 16 bits and blue in the low byte at 32 bits; BITFIELDS and
    // ALPHABITFIELDS use the layout's own masks.
    const auto masks = l.compression == BI_RGB ? (l.bits == 16 ? k555 : kBgrx) : l.masks;
    std::uint32_t value = 0;
    const std::uint32_t channels[3] = {r, g, b};
    std::uint8_t shown[3] = {};
    for (int c = 0; c < 3; ++c) {
        // The shift is the mask's lowest set bit and max is the mask moved down to bit 0. For 565
        // green (0x07E0), the shift is 5 and max is 63.
        const unsigned shift = static_cast<unsigned>(std::countr_zero(masks[c]));
        const std::uint32_t max = masks[c] >> shift;
        const std::uint32_t level = channels[c] & max;
        value |= level << shift;
        // Scales the level to 0..255, rounding to nearest. For example, level 31 of 63 gives
        // (7905+31)/63 = 125.
        shown[c] = static_cast<std::uint8_t>((level * 255 + max / 2) / max);
    }
    colour = {shown[2], shown[1], shown[0]};
    return value;
}

// Writes encoded runs of at most 255 equal indices as a count byte, then the index. RLE4 repeats
// the index in both nibbles, so every pixel of the run gets it. For example, the indices 0,0,1,1,2
// become 2,0 2,1 1,2. The end-of-line code is left to the caller.
void AppendRleRow(Bytes& stream, const std::vector<std::uint32_t>& indices, bool rle4)
{
    for (std::size_t x = 0; x < indices.size();) {
        std::size_t run = 1;
        while (x + run < indices.size() && indices[x + run] == indices[x] && run < 255)
            ++run;
        const auto index = static_cast<std::uint8_t>(indices[x]);
        stream.push_back(static_cast<std::uint8_t>(run));
        stream.push_back(rle4 ? static_cast<std::uint8_t>(index << 4 | index) : index);
        x += run;
    }
}

Bytes StoredRows(const Layout& l, std::vector<Bgr>& expected)
{
    // Values are kept per picture row, top row first, and expected is filled in the same top-down,
    // row-major order.
    std::vector<std::vector<std::uint32_t>> values(static_cast<std::size_t>(l.height));
    expected.assign(static_cast<std::size_t>(l.width * l.height), Bgr{});
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            values[static_cast<std::size_t>(y)].push_back(
                PixelValue(l, x, y, expected[static_cast<std::size_t>(y * l.width + x)]));

    Bytes rows;
    const bool rle = l.compression == BI_RLE8 || l.compression == BI_RLE4;
    const auto stride = static_cast<std::size_t>(DibRowStride(l.bits, static_cast<std::uint64_t>(l.width)));
    for (int stored = 0; stored < l.height; ++stored) {
        // Bottom-up files store the bottom picture row first, so stored row 0 is picture row
        // height-1 unless topDown is set.
        const auto& row = values[static_cast<std::size_t>(l.topDown ? stored : l.height - 1 - stored)];
        if (rle) {
            AppendRleRow(rows, row, l.compression == BI_RLE4);
            // Every row ends with the end-of-line code 0,0, except the last, which ends with the
            // end-of-bitmap code 0,1 instead.
            rows.insert(rows.end(), {0, static_cast<std::uint8_t>(stored + 1 == l.height ? 1 : 0)});
            continue;
        }
        Bytes packed(stride, 0);
        for (int x = 0; x < l.width; ++x) {
            const std::uint32_t v = row[static_cast<std::size_t>(x)];
            // Below 8 bits, the leftmost pixel takes the highest bits of its byte. At 4 bits, x=0
            // is shifted by 4 and x=1 by 0; at 1 bit, x=0 is shifted by 7.
            if (l.bits < 8) {
                const int perByte = 8 / l.bits;
                packed[static_cast<std::size_t>(x / perByte)] |=
                    static_cast<std::uint8_t>(v << (8 - l.bits * (x % perByte + 1)));
            } else {
                // Values wider than a byte are written little-endian, so the 24-bit value
                // r<<16|g<<8|b lands as blue, green, red.
                for (int k = 0; k < l.bits / 8; ++k)
                    packed[static_cast<std::size_t>(x * (l.bits / 8) + k)] = static_cast<std::uint8_t>(v >> (8 * k));
            }
        }
        rows.insert(rows.end(), packed.begin(), packed.end());
    }
    return rows;
}

LayoutCase Make(const Layout& l)
{
    LayoutCase c;
    c.name = l.name;
    c.width = l.width;
    c.height = l.height;
    // The count is 2 to the bit count, capped at 2^24, so 32-bit layouts report the same count as
    // 24-bit ones.
    c.colorCount = l.bits > 24 ? LONG{1} << 24 : LONG{1} << l.bits;

    // Masks, colour table and rows go where the builder puts pixels: after the header.
    Bytes body;
    // When the header leaves the masks to follow it, the three masks are the first bytes after the
    // header; any further bytes of that space stay zero.
    const std::size_t masksAfter = DibMaskBytesAfterHeader(l.headerSize, l.compression);
    if (masksAfter) {
        body.resize(masksAfter);
        for (std::size_t i = 0; i < 3; ++i)
            WriteLE32(&body[4 * i], l.masks[i]);
    }
    for (unsigned i = 0; i < TableEntries(l); ++i) {
        const Bgr colour = PaletteColour(i);
        body.insert(body.end(), colour.begin(), colour.end());
        // Core headers use three-byte table entries; the other headers use four, with a zero
        // fourth byte.
        if (l.headerSize != kCoreHeaderSize)
            body.push_back(0);
    }
    // tableEnd is where the rows begin inside the DIB once the gap is dropped. dibSize adds the
    // row bytes to it, and the file offset adds the file header and the gap.
    const std::size_t tableEnd = l.headerSize + body.size();
    // StoredRows also fills c.expected with the colours the rows encode.
    const Bytes rows = StoredRows(l, c.expected);
    body.insert(body.end(), l.gap, 0xAB);
    body.insert(body.end(), rows.begin(), rows.end());

    DibSpec spec;
    spec.headerSize = l.headerSize;
    spec.width = l.width;
    // A negative height marks top-down rows.
    spec.height = l.topDown ? -l.height : l.height;
    spec.bitCount = l.bits;
    spec.compression = l.compression;
    spec.clrUsed = l.clrUsed;
    spec.pixels = std::move(body);
    Bytes dib = MakeDib(spec);
    // Headers of 52 bytes or more hold their masks.
    if (!masksAfter && (l.compression == BI_BITFIELDS || l.compression == BI_ALPHABITFIELDS))
        for (std::size_t i = 0; i < 3; ++i)
            WriteLE32(&dib[kBiRedMask + 4 * i], l.masks[i]);
    c.dibSize = tableEnd + rows.size();
    // The pixel offset points past the file header, the DIB header, the masks, the colour table
    // and the gap, so a reader that honours it never reads the 0xAB filler.
    c.file = MakeBmpFile(dib, static_cast<std::uint32_t>(kFileHeaderSize + tableEnd + l.gap));
    return c;
}

// Height defaults to 3; the other fields keep the Layout defaults.
Layout L(std::string name, std::uint32_t headerSize, std::uint16_t bits, int width, int height = 3)
{
    Layout l;
    l.name = std::move(name);
    l.headerSize = headerSize;
    l.bits = bits;
    l.width = width;
    l.height = height;
    return l;
}

Layout Masked(Layout l, std::uint32_t compression, std::array<std::uint32_t, 3> masks)
{
    l.compression = compression;
    l.masks = masks;
    return l;
}

Layout With(Layout l, std::uint32_t compression)
{
    l.compression = compression;
    return l;
}

Layout TopDown(Layout l)
{
    l.topDown = true;
    return l;
}

Layout Used(Layout l, std::uint32_t clrUsed)
{
    l.clrUsed = clrUsed;
    return l;
}

Layout Gap(Layout l, std::size_t gap)
{
    l.gap = gap;
    return l;
}

} // namespace

const std::vector<LayoutCase>& LayoutCases()
{
    // The static local is built once, on the first call, and every later call returns a reference
    // to that same vector.
    static const std::vector<LayoutCase> cases = [] {
        std::vector<LayoutCase> all;
        // The widths are chosen so that most rows need padding. For example, 13 one-bit pixels
        // fill two bytes, and 5 pixels at 24 bits fill 15 bytes.
        for (const Layout& l : {L("Core1", 12, 1, 13),
                                L("Core4", 12, 4, 7),
                                L("Core8", 12, 8, 5),
                                L("Core24", 12, 24, 5),
                                L("Info1", 40, 1, 9),
                                L("Info4", 40, 4, 5),
                                L("Info8", 40, 8, 6),
                                Used(L("Info8Used20", 40, 8, 7), 20),
                                L("Info16x555", 40, 16, 5),
                                Masked(L("Info16x565", 40, 16, 3), BI_BITFIELDS, k565),
                                Masked(L("Info16x555Masks", 40, 16, 5), BI_BITFIELDS, k555),
                                L("Info24", 40, 24, 5),
                                L("Info32", 40, 32, 3),
                                Masked(L("Info32Masks", 40, 32, 5), BI_BITFIELDS, kHighBytes),
                                Masked(L("Info32AlphaMasks", 40, 32, 3), BI_ALPHABITFIELDS, kBgrx),
                                Used(L("Info24ColourTable", 40, 24, 5), 3),
                                With(L("Rle8", 40, 8, 11, 4), BI_RLE8),
                                With(L("Rle4", 40, 4, 9), BI_RLE4),
                                TopDown(L("TopDown24", 40, 24, 7, 4)),
                                TopDown(L("TopDown8", 40, 8, 5)),
                                Masked(L("Header56Rgb32Masks", 56, 32, 3), BI_BITFIELDS, kHighBytes),
                                L("Header64Pal8", 64, 8, 5),
                                L("Header108Pal8", 108, 8, 5),
                                L("Header124Rgb24", 124, 24, 5),
                                With(L("Header124Rle8", 124, 8, 7), BI_RLE8),
                                Masked(L("Header108Rgb16x565", 108, 16, 5), BI_BITFIELDS, k565),
                                Gap(L("GapPal8", 40, 8, 5), 10),
                                Gap(L("GapRgb24", 40, 24, 5), 7),
                                Gap(Masked(L("GapBitFields16", 40, 16, 5), BI_BITFIELDS, k565), 6)})
            all.push_back(Make(l));
        return all;
    }();
    return cases;
}
