#include "bmp_builder.h"
#include "byte_order.h"
#include "dib.h"

namespace {

struct HeaderCase {
    const char* name;
    DibSpec spec;
    std::uint32_t clrUsedAfterNormalize;
    WORD numColors;      // after normalising
    WORD paletteSize;
    std::size_t bitsOffset;
};

class DibHeaderTest : public LeakCheckedTestWithParam<HeaderCase> {};

TEST_P(DibHeaderTest, NormalizeThenMeasure)
{
    const HeaderCase& c = GetParam();
    HDIB dib = BlockFromBytes(MakeDib(c.spec));
    NormalizeDibHeader(dib);
    const Bytes after = BytesOfBlock(dib);
    if (c.spec.headerSize == 40)
        EXPECT_EQ(ReadLE32(&after[kBiClrUsed]), c.clrUsedAfterNormalize);
    else
        EXPECT_EQ(after, MakeDib(c.spec)) << "other header kinds are left untouched";
    EXPECT_EQ(DibNumColors(after.data()), c.numColors);
    EXPECT_EQ(DibPaletteSize(after.data()), c.paletteSize);
    EXPECT_EQ(DibFindBits(after.data()) - after.data(), static_cast<std::ptrdiff_t>(c.bitsOffset));
    GlobalFree(dib);
}

DibSpec Info(std::uint16_t bits, std::uint32_t clrUsed = 0, std::uint32_t clrImportant = 0, std::size_t palette = 0)
{
    DibSpec spec;
    spec.bitCount = bits;
    spec.clrUsed = clrUsed;
    spec.clrImportant = clrImportant;
    spec.paletteEntries = palette;
    return spec;
}

DibSpec Other(std::uint32_t headerSize, std::uint16_t bits, std::size_t palette)
{
    DibSpec spec = Info(bits, 0, 0, palette);
    spec.headerSize = headerSize;
    return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DibHeaderTest,
    ::testing::Values(
        HeaderCase{"Pal8Default", Info(8, 0, 0, 256), 256, 256, 1024, 1064},
        HeaderCase{"Pal8Used20", Info(8, 20, 0, 20), 20, 20, 80, 120},
        HeaderCase{"Pal4Default", Info(4, 0, 0, 16), 16, 16, 64, 104},
        HeaderCase{"Pal1Default", Info(1, 0, 0, 2), 2, 2, 8, 48},
        // A 24-bit image keeps its stored colour count, whatever biClrImportant says.
        HeaderCase{"Rgb24OptionalTable", Info(24, 256, 0, 256), 256, 256, 1024, 1064},
        HeaderCase{"Rgb24ImportantOnly", Info(24, 0, 256), 0, 0, 0, 40},
        HeaderCase{"Rgb16", Info(16), 0, 0, 0, 40},
        HeaderCase{"Rgb32", Info(32), 0, 0, 0, 40},
        HeaderCase{"ClrUsedBeyond16Bits", Info(24, 65536), 65536, 0, 0, 40},
        HeaderCase{"Core8", Other(12, 8, 256), 0, 256, 768, 780},
        HeaderCase{"Core1", Other(12, 1, 2), 0, 2, 6, 18}),
    [](const auto& info) { return std::string(info.param.name); });

// Larger headers are read with the core field positions: for a 124-byte header the bit
// count sits where the core layout has it (the high half of biHeight), yet the pixel
// rows still start after the stored header size.
TEST(DibHeaderKinds, LargerHeadersUseCorePositions)
{
    Bytes header(124, 0);
    WriteLE32(&header[0], 124);
    WriteLE32(&header[4], 0x00020005); // core width 5, core height 2
    WriteLE32(&header[8], 0x00080003); // core planes 3, core bit count 8
    EXPECT_FALSE(IsInfoHeader(header.data()));
    EXPECT_EQ(DibBitCount(header.data()), 8);
    EXPECT_EQ(DibNumColors(header.data()), 256);
    EXPECT_EQ(DibPaletteSize(header.data()), 768);
    EXPECT_EQ(DibFindBits(header.data()) - header.data(), 124 + 768);
}

struct ImageSizeCase {
    const char* name;
    std::uint16_t bits;
    std::int32_t width;
    std::int32_t height;
    DWORD expected;
};

class DibImageSizeTest : public ::testing::TestWithParam<ImageSizeCase> {};

TEST_P(DibImageSizeTest, RowsTimesAbsoluteHeight)
{
    const auto& c = GetParam();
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
                      ImageSizeCase{"Rgb24_641x1", 24, 641, 1, 4 * 481},
                      ImageSizeCase{"Rgb24_3x1", 24, 3, 1, 12},
                      ImageSizeCase{"Pal1_1x1", 1, 1, 1, 4},
                      ImageSizeCase{"Pal4_33x2", 4, 33, 2, 40},
                      // The unit count is not cut to 16 bits.
                      ImageSizeCase{"Rgb24_65536Units", 24, 87381, 1, 4 * 65536},
                      ImageSizeCase{"Rgb24_65537Units", 24, 87382, 1, 4 * 65537},
                      ImageSizeCase{"TopDown", 8, 4, -3, 12},
                      ImageSizeCase{"NegativeWidth", 8, -4, 3, 0},
                      ImageSizeCase{"Beyond32Bits", 32, 0x10000, 0x10000, 0},
                      ImageSizeCase{"WidthTimesBitsBeyond32Bits", 32, 0x7FFFFFFF, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class DibNormalizeTest : public LeakCheckedTest {};

TEST_F(DibNormalizeTest, FillsOnlyEmptyFields)
{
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
    info.width = 70000;
    info.height = -2;
    DibSpec core = Other(12, 24, 0);
    core.width = 65535;
    core.height = 3;
    HDIB infoDib = BlockFromBytes(MakeDib(info));
    HDIB coreDib = BlockFromBytes(MakeDib(core));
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

DibSpec Rle8(std::size_t dataBytes)
{
    DibSpec spec = Sized(Info(8, 0, 0, 256), 100, 100);
    spec.compression = BI_RLE8;
    spec.pixels = Bytes(dataBytes, 0);
    return spec;
}

const Bytes kPal8 = MakeDib(Sized(Info(8, 0, 0, 256), 3, 2));
const Bytes kCore8 = MakeDib(Sized(Other(12, 8, 256), 3, 2));

INSTANTIATE_TEST_SUITE_P(
    Shapes, DibWellFormedTest,
    ::testing::Values(
        ShapeCase{"Pal8", kPal8, true},
        ShapeCase{"Pal8WithSlack", Padded(kPal8, 100), true},
        ShapeCase{"Pal8RowsShort", Cut(kPal8, 1), false},
        ShapeCase{"Pal8TableShort", Bytes(kPal8.begin(), kPal8.begin() + 40 + 1023), false},
        ShapeCase{"Core8", kCore8, true},
        ShapeCase{"Core8RowsShort", Cut(kCore8, 1), false},
        ShapeCase{"TopDown", MakeDib(Sized(Info(24), 5, -7)), true},
        ShapeCase{"TopDownShort", Cut(MakeDib(Sized(Info(24), 5, -7)), 1), false},
        ShapeCase{"NegativeWidth", MakeDib(Sized(Info(24), -5, 7)), false},
        ShapeCase{"ColourCountBeyondBlock", WithField32(MakeDib(Info(24)), kBiClrUsed, 1000), false},
        ShapeCase{"HugeRows", WithField32(MakeDib(Sized(Info(32), 1, 1)), kBiHeight, 0x7FFFFFFF), false},
        ShapeCase{"ShorterThanInfoHeader", Bytes{40, 0, 0, 0, 1, 0, 0, 0}, false},
        ShapeCase{"ShorterThanCoreHeader", Bytes{12, 0, 0, 0, 1, 0}, false},
        ShapeCase{"HeaderSizeBeyondBlock", WithField32(MakeDib(Info(24)), 0, 1000), false},
        ShapeCase{"HeaderSizeTooSmall", WithField32(MakeDib(Info(24)), 0, 8), false},
        ShapeCase{"FourBytes", Bytes{40, 0, 0, 0}, false},
        ShapeCase{"Empty", Bytes{}, false},
        // Run-length data is judged by its decoder, not by the row size.
        ShapeCase{"Rle8ShortData", MakeDib(Rle8(10)), true},
        ShapeCase{"Rle8TableShort", Cut(MakeDib(Rle8(1)), 2), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
