/*
 * Checks the DIB header helpers: NormalizeDibHeader filling empty fields, and the colour count,
 * palette size, row offset, image size, width, height and well-formedness read from a header. Each
 * case builds bytes with MakeDib from a DibSpec, Info giving 40-byte headers and Other other
 * header sizes and compressions; most tests copy the bytes into a global block and free it at the
 * end. Expected numbers come from table entries of 4 bytes, or 3 under a 12-byte core header,
 * bitfield masks of 4 bytes each, and rows padded to 4 bytes.
 */
#include "bmp_builder.h"
#include "byte_order.h"
#include "dib.h"

namespace {

struct HeaderCase {
    const char* name;
    DibSpec spec;
    // Checked only for headers of 40 bytes or more; a core header has no such field.
    std::uint32_t clrUsedAfterNormalize;
    DWORD numColors; // after normalising
    DWORD paletteSize;
    std::size_t bitsOffset;
};

class DibHeaderTest : public LeakCheckedTestWithParam<HeaderCase> {};

TEST_P(DibHeaderTest, NormalizeThenMeasure)
{
    const HeaderCase& c = GetParam();
    HDIB dib = BlockFromBytes(MakeDib(c.spec));
    NormalizeDibHeader(dib);
    const Bytes after = BytesOfBlock(dib);
    // A 12-byte core header has no biClrUsed, so normalising must leave its whole block as built.
    if (c.spec.headerSize >= kInfoHeaderSize)
        EXPECT_EQ(ReadLE32(&after[kBiClrUsed]), c.clrUsedAfterNormalize);
    else
        EXPECT_EQ(after, MakeDib(c.spec)) << "core headers are left untouched";
    EXPECT_EQ(DibNumColors(after.data()), c.numColors);
    EXPECT_EQ(DibPaletteSize(after.data()), c.paletteSize);
    // With bitfield compression under a 40-byte header the masks sit before the rows: 3 masks give
    // 40 + 12 = 52, 4 alpha masks give 56, while a V5 header holds its masks and its rows start at
    // 124.
    EXPECT_EQ(DibFindBits(after.data()) - after.data(), static_cast<std::ptrdiff_t>(c.bitsOffset));
    GlobalFree(dib);
}

// Width, height and header size stay at the DibSpec defaults.
DibSpec Info(std::uint16_t bits, std::uint32_t clrUsed = 0, std::uint32_t clrImportant = 0, std::size_t palette = 0)
{
    DibSpec spec;
    spec.bitCount = bits;
    spec.clrUsed = clrUsed;
    spec.clrImportant = clrImportant;
    spec.paletteEntries = palette;
    return spec;
}

DibSpec Other(std::uint32_t headerSize, std::uint16_t bits, std::size_t palette, std::uint32_t compression = BI_RGB)
{
    DibSpec spec = Info(bits, 0, 0, palette);
    spec.headerSize = headerSize;
    spec.compression = compression;
    return spec;
}

// Pal8Used20 has 20 entries of 4 bytes, 80, so rows start at 40 + 80 = 120; Core8 has 256 entries
// of 3 bytes, 768, so rows start at 12 + 768 = 780. A stored count above what the bit depth can
// address stays in the header but counts as 2 to the bit count: 300 gives 256 at 8 bits, 5 gives 2
// at 1 bit.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DibHeaderTest,
    ::testing::Values(HeaderCase{"Pal8Default", Info(8, 0, 0, 256), 256, 256, 1024, 1064},
                      HeaderCase{"Pal8Used20", Info(8, 20, 0, 20), 20, 20, 80, 120},
                      HeaderCase{"Pal4Default", Info(4, 0, 0, 16), 16, 16, 64, 104},
                      HeaderCase{"Pal1Default", Info(1, 0, 0, 2), 2, 2, 8, 48},
                      // A 24-bit image keeps its stored colour count, whatever biClrImportant says.
                      HeaderCase{"Rgb24OptionalTable", Info(24, 256, 0, 256), 256, 256, 1024, 1064},
                      HeaderCase{"Rgb24ImportantOnly", Info(24, 0, 256), 0, 0, 0, 40},
                      HeaderCase{"Rgb16", Info(16), 0, 0, 0, 40}, HeaderCase{"Rgb32", Info(32), 0, 0, 0, 40},
                      HeaderCase{"ClrUsedBeyond16Bits", Info(24, 65536, 0, 65536), 65536, 65536, 262144, 40 + 262144},
                      HeaderCase{"Pal8ClrUsedAboveAddressable", Info(8, 300, 0, 300), 300, 256, 1024, 1064},
                      HeaderCase{"Pal1ClrUsedAboveAddressable", Info(1, 5, 0, 5), 5, 2, 8, 48},
                      HeaderCase{"Core8", Other(12, 8, 256), 0, 256, 768, 780},
                      HeaderCase{"Core1", Other(12, 1, 2), 0, 2, 6, 18},
                      // Every header of 40 bytes or more keeps the info field positions.
                      HeaderCase{"V3Masks52Pal8", Other(52, 8, 256), 256, 256, 1024, 52 + 1024},
                      HeaderCase{"Os2V2Pal4", Other(64, 4, 16), 16, 16, 64, 64 + 64},
                      HeaderCase{"V4Pal8", Other(108, 8, 256), 256, 256, 1024, 108 + 1024},
                      HeaderCase{"V5Pal1", Other(124, 1, 2), 2, 2, 8, 124 + 8},
                      // Masks after a 40-byte header come before the rows; larger headers hold their own.
                      HeaderCase{"BitFields16", Other(40, 16, 0, BI_BITFIELDS), 0, 0, 0, 52},
                      HeaderCase{"AlphaBitFields32", Other(40, 32, 0, BI_ALPHABITFIELDS), 0, 0, 0, 56},
                      HeaderCase{"V5BitFields32", Other(124, 32, 0, BI_BITFIELDS), 0, 0, 0, 124}),
    [](const auto& info) { return std::string(info.param.name); });

struct ImageSizeCase {
    const char* name;
    std::uint16_t bits;
    std::int32_t width;
    std::int32_t height;
    DWORD expected;
};

class DibImageSizeTest : public ::testing::TestWithParam<ImageSizeCase> {};

// The size is the row length padded to 4 bytes times the absolute height; the last cases show 0
// for a negative width and when width times bits or the total passes 32 bits.
TEST_P(DibImageSizeTest, RowsTimesAbsoluteHeight)
{
    const auto& c = GetParam();
    // Only size, width, height and bit count are set; compression stays 0.
    Bytes header(40, 0);
    WriteLE32(&header[0], 40);
    WriteLE32(&header[kBiWidth], static_cast<std::uint32_t>(c.width));
    WriteLE32(&header[kBiHeight], static_cast<std::uint32_t>(c.height));
    WriteLE16(&header[kBiBitCount], c.bits);
    EXPECT_EQ(DibImageSize(header.data()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DibImageSizeTest,
    ::testing::Values(ImageSizeCase{"Pal8_640x480", 8, 640, 480, 640 * 480},
                      ImageSizeCase{"Rgb24_641x1", 24, 641, 1, 4 * 481}, ImageSizeCase{"Rgb24_3x1", 24, 3, 1, 12},
                      ImageSizeCase{"Pal1_1x1", 1, 1, 1, 4}, ImageSizeCase{"Pal4_33x2", 4, 33, 2, 40},
                      // The unit count is not cut to 16 bits.
                      ImageSizeCase{"Rgb24_65536Units", 24, 87381, 1, 4 * 65536},
                      ImageSizeCase{"Rgb24_65537Units", 24, 87382, 1, 4 * 65537},
                      ImageSizeCase{"TopDown", 8, 4, -3, 12}, ImageSizeCase{"NegativeWidth", 8, -4, 3, 0},
                      ImageSizeCase{"Beyond32Bits", 32, 0x10000, 0x10000, 0},
                      ImageSizeCase{"WidthTimesBitsBeyond32Bits", 32, 0x7FFFFFFF, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class DibNormalizeTest : public LeakCheckedTest {};

TEST_F(DibNormalizeTest, FillsOnlyEmptyFields)
{
    // 5 pixels at 8 bits pad to 8-byte rows, so a height of -3 gives 8 * 3 = 24.
    DibSpec spec = Info(8, 0, 0, 256);
    spec.width = 5;
    spec.height = -3;
    HDIB dib = BlockFromBytes(MakeDib(spec));
    NormalizeDibHeader(dib);
    EXPECT_EQ(ReadLE32(&BytesOfBlock(dib)[kBiSizeImage]), 8u * 3) << "computed with the absolute height";

    spec.sizeImage = 7;
    HDIB stated = BlockFromBytes(MakeDib(spec));
    NormalizeDibHeader(stated);
    EXPECT_EQ(ReadLE32(&BytesOfBlock(stated)[kBiSizeImage]), 7u) << "a stated size is kept";

    // A null handle and a block shorter than its stated 40-byte header must both be left alone
    // without reading past the block.
    NormalizeDibHeader(nullptr);
    HDIB tiny = BlockFromBytes(Bytes{40, 0, 0, 0});
    NormalizeDibHeader(tiny);
    EXPECT_EQ(BytesOfBlock(tiny), (Bytes{40, 0, 0, 0})) << "too short for an info header";
    for (HDIB block : {dib, stated, tiny})
        GlobalFree(block);
}

TEST_F(DibNormalizeTest, WidthAndHeightByHeaderKind)
{
    DibSpec info = Info(24);
    // 70000 needs more than 16 bits, and the negative height stays signed in an info header.
    info.width = 70000;
    info.height = -2;
    DibSpec core = Other(12, 24, 0);
    // The core header holds width in 16 unsigned bits, so 65535 must not come back as -1.
    core.width = 65535;
    core.height = 3;
    HDIB infoDib = BlockFromBytes(MakeDib(info));
    HDIB coreDib = BlockFromBytes(MakeDib(core));
    // This block claims a 40-byte header in 20 bytes, so its width reads as 0.
    HDIB shortDib = BlockFromBytes(Bytes(20, 0));
    WriteLE32(GlobalLock(shortDib), 40);
    GlobalUnlock(shortDib);

    EXPECT_EQ(DibWidth(infoDib), 70000);
    EXPECT_EQ(DibHeight(infoDib), -2);
    EXPECT_EQ(DibWidth(coreDib), 65535) << "core fields widen without sign";
    EXPECT_EQ(DibHeight(coreDib), 3);
    EXPECT_EQ(DibWidth(shortDib), 0);
    EXPECT_EQ(DibWidth(nullptr), 0);
    for (HDIB block : {infoDib, coreDib, shortDib})
        GlobalFree(block);
}

struct ShapeCase {
    const char* name;
    Bytes block;
    bool wellFormed;
};

class DibWellFormedTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DibWellFormedTest, AcceptsOnlyWhatLiesInside)
{
    // Well-formed means header, masks, table and the data they describe all lie within the given
    // length; bytes beyond them are allowed.
    const auto& c = GetParam();
    EXPECT_EQ(IsWellFormedDib(c.block.data(), c.block.size()), c.wellFormed);
}

Bytes Cut(Bytes bytes, std::size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

Bytes Padded(Bytes bytes, std::size_t extra)
{
    bytes.resize(bytes.size() + extra);
    return bytes;
}

Bytes WithField32(Bytes bytes, std::size_t offset, std::uint32_t value)
{
    WriteLE32(&bytes[offset], value);
    return bytes;
}

DibSpec Sized(DibSpec spec, std::int32_t width, std::int32_t height)
{
    spec.width = width;
    spec.height = height;
    return spec;
}

// A 100 x 100 8-bit image whose run-length data is dataBytes zeros; in BI_RLE8 each pair 0 0 is an
// end of line.
DibSpec Rle8(std::size_t dataBytes)
{
    DibSpec spec = Sized(Info(8, 0, 0, 256), 100, 100);
    spec.compression = BI_RLE8;
    spec.pixels = Bytes(dataBytes, 0);
    return spec;
}

DibSpec RleImage(std::int32_t width, std::int32_t height, Bytes stream)
{
    DibSpec spec = Sized(Info(8, 0, 0, 256), width, height);
    spec.compression = BI_RLE8;
    spec.pixels = std::move(stream);
    return spec;
}

// One flat colour: every row runs of 255 pixels, the rest, then an end of line.
Bytes FlatRleRows(std::int32_t width, std::int32_t height)
{
    Bytes stream;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t left = width; left > 0; left -= 255)
            stream.insert(stream.end(), {static_cast<std::uint8_t>(std::min(left, 255)), 7});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return stream;
}

DibSpec WithMaskBytes(DibSpec spec, std::size_t maskBytes)
{
    // The masks go first because MakeDib puts pixels right after the header; kBitFields16 has 12
    // mask bytes and two rows of 3 two-byte pixels padded to 8, so 40 + 12 + 16 = 68 bytes.
    spec.pixels = Bytes(maskBytes + DibRowStride(spec.bitCount, spec.width) * spec.height, 0);
    return spec;
}

// 40 + 1024 + 2 rows of 4 bytes, 1072 bytes.
const Bytes kPal8 = MakeDib(Sized(Info(8, 0, 0, 256), 3, 2));
const Bytes kBitFields16 = MakeDib(WithMaskBytes(Sized(Other(40, 16, 0, BI_BITFIELDS), 3, 2), 12));
const Bytes kCore8 = MakeDib(Sized(Other(12, 8, 256), 3, 2));

// Pal8TableShort ends one byte short of its table at 40 + 1023. HeaderSize16 and HeaderSize200 are
// refused despite room to spare, so a header size that fits the block is not enough.
// Rle8HugeAndEmpty describes 16384 x 16384 pixels with only an end of bitmap and is refused, while
// the full-run 4096 x 2048 stream is accepted.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DibWellFormedTest,
    ::testing::Values(
        ShapeCase{"Pal8", kPal8, true}, ShapeCase{"Pal8WithSlack", Padded(kPal8, 100), true},
        ShapeCase{"Pal8RowsShort", Cut(kPal8, 1), false},
        ShapeCase{"Pal8TableShort", Bytes(kPal8.begin(), kPal8.begin() + 40 + 1023), false},
        ShapeCase{"Core8", kCore8, true}, ShapeCase{"Core8RowsShort", Cut(kCore8, 1), false},
        ShapeCase{"TopDown", MakeDib(Sized(Info(24), 5, -7)), true},
        ShapeCase{"TopDownShort", Cut(MakeDib(Sized(Info(24), 5, -7)), 1), false},
        ShapeCase{"NegativeWidth", MakeDib(Sized(Info(24), -5, 7)), false},
        ShapeCase{"ColourCountBeyondBlock", WithField32(MakeDib(Info(24)), kBiClrUsed, 1000), false},
        ShapeCase{"HugeRows", WithField32(MakeDib(Sized(Info(32), 1, 1)), kBiHeight, 0x7FFFFFFF), false},
        ShapeCase{"ShorterThanInfoHeader", Bytes{40, 0, 0, 0, 1, 0, 0, 0}, false},
        ShapeCase{"ShorterThanCoreHeader", Bytes{12, 0, 0, 0, 1, 0}, false},
        ShapeCase{"HeaderSizeBeyondBlock", WithField32(MakeDib(Info(24)), 0, 1000), false},
        ShapeCase{"HeaderSizeTooSmall", WithField32(MakeDib(Info(24)), 0, 8), false},
        ShapeCase{"FourBytes", Bytes{40, 0, 0, 0}, false}, ShapeCase{"Empty", Bytes{}, false},
        ShapeCase{"HeaderSize16", Padded(WithField32(MakeDib(Info(24)), 0, 16), 100), false},
        ShapeCase{"HeaderSize200", Padded(WithField32(MakeDib(Info(24)), 0, 200), 300), false},
        ShapeCase{"Os2V2Pal8", MakeDib(Sized(Other(64, 8, 256), 3, 2)), true},
        ShapeCase{"V5Pal8RowsShort", Cut(MakeDib(Sized(Other(124, 8, 256), 3, 2)), 1), false},
        ShapeCase{"BitFields16", kBitFields16, true}, ShapeCase{"BitFields16OneByteShort", Cut(kBitFields16, 1), false},
        // 0x40000001 entries of 4 bytes are 4 bytes in 32-bit arithmetic.
        ShapeCase{"ColourTableWrapsThirtyTwoBits", WithField32(MakeDib(Info(24)), kBiClrUsed, 0x40000001), false},
        // Run-length data is judged by what it describes, not by the row size.
        ShapeCase{"Rle8ShortData", MakeDib(Rle8(10)), true},
        ShapeCase{"Rle8TableShort", Cut(MakeDib(Rle8(1)), 2), false},
        ShapeCase{"Rle8HugeAndEmpty", MakeDib(RleImage(16384, 16384, {0, 1})), false},
        ShapeCase{"Rle8HugeOfLineEnds", MakeDib(RleImage(65536, 4096, Bytes(2000, 0))), false},
        ShapeCase{"Rle8FlatEightMegapixels", MakeDib(RleImage(4096, 2048, FlatRleRows(4096, 2048))), true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
