/*
 * Checks two Image Info helpers against fixed tables. CompressedPercentage is run over pairs of
 * original and compressed sizes. OriginalColorCount is run over DIBs built by MakeDib for each
 * header kind and bit depth, and over a null handle.
 */
#include "bmp_builder.h"
#include "image_statistics.h"

namespace {

// One row of the percentage table: the two sizes passed in and the whole percent expected back.
struct PercentCase {
    LONG original;
    LONG compressed;
    DWORD percent;
};

class CompressedPercentageTest : public ::testing::TestWithParam<PercentCase> {};

// The quotient first, then times 100, truncated: 29/100*100 falls just below 29.
TEST_P(CompressedPercentageTest, TruncatesTheDoubleResult)
{
    EXPECT_EQ(CompressedPercentage(GetParam().original, GetParam().compressed), GetParam().percent);
}

// The edge rows pin the result outside the usual range: 150 of 100 gives 150, a compressed size of
// 0 gives 0, and an original size of 0 also gives 0.
INSTANTIATE_TEST_SUITE_P(Sizes, CompressedPercentageTest,
                         ::testing::Values(PercentCase{1000, 250, 25}, PercentCase{3, 1, 33}, PercentCase{3, 2, 66},
                                           PercentCase{100, 29, 28}, PercentCase{100, 57, 56}, PercentCase{100, 7, 7},
                                           PercentCase{100, 14, 14}, PercentCase{100, 150, 150}, PercentCase{100, 0, 0},
                                           PercentCase{0, 10, 0}));

// One depth case: its gtest name, the header size handed to MakeDib, the bit count, and the colour
// count expected back.
struct ColorCase {
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bits;
    LONG colors;
};

class OriginalColorCountTest : public LeakCheckedTestWithParam<ColorCase> {};

TEST_P(OriginalColorCountTest, TwoToTheBitCountCappedAtTwentyFourBits)
{
    DibSpec spec;
    spec.headerSize = GetParam().headerSize;
    spec.bitCount = GetParam().bits;
    // Only the header size and bit count are set, so the count must follow from the header alone;
    // the block is freed at the end of the test.
    HDIB dib = BlockFromBytes(MakeDib(spec));
    EXPECT_EQ(OriginalColorCount(dib), GetParam().colors);
    GlobalFree(dib);
}

// The count depends on the bit depth alone, with any header size. So Rgb32 reports the same
// 16777216 as Rgb24, and the 12-byte core headers match the 40-byte ones.
INSTANTIATE_TEST_SUITE_P(Depths, OriginalColorCountTest,
                         ::testing::Values(ColorCase{"Pal1", 40, 1, 2}, ColorCase{"Pal4", 40, 4, 16},
                                           ColorCase{"Pal8", 40, 8, 256}, ColorCase{"Rgb16", 40, 16, 65536},
                                           ColorCase{"Rgb24", 40, 24, 16777216}, ColorCase{"Rgb32", 40, 32, 16777216},
                                           ColorCase{"Core8", 12, 8, 256}, ColorCase{"Core24", 12, 24, 16777216}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OriginalColorCount, NothingToLockGivesZero)
{
    EXPECT_EQ(OriginalColorCount(nullptr), 0);
}

} // namespace
