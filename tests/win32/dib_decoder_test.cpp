/*
 * Checks two RLE helpers. CountRlePixels counts how many pixels an RLE8 or RLE4 stream sets inside
 * a width by height image. IsRleWorthDecoding judges from the image size and that count whether
 * decoding is worthwhile. The table drives the counter through runs, literals, line ends, deltas,
 * end of bitmap and truncated streams.
 */
#include "dib_decoder.h"
#include "test_support.h"

namespace {

struct RleCountCase {
    const char* name;
    Bytes stream;
    std::uint64_t width;
    std::uint64_t height;
    bool rle4;
    // The number of pixels inside the image that the stream sets.
    std::uint64_t described;
};

class RleCountTest : public ::testing::TestWithParam<RleCountCase> {};

TEST_P(RleCountTest, CountsWhatTheStreamSetsInsideTheImage)
{
    const auto& c = GetParam();
    EXPECT_EQ(CountRlePixels(c.stream.data(), c.stream.size(), c.width, c.height, c.rle4), c.described);
}

// In RunCutAtRowEnd, a run of 10 on a 4-wide row counts only 4. In DeltaMovesRight, the delta
// moves x to 2, so a run of 5 sets only 2. In DeltaPastTheTop, the delta leaves the image, so the
// run after it counts 0. In EndOfBitmapStops, 0,1 ends the stream before the second run.
INSTANTIATE_TEST_SUITE_P(Streams, RleCountTest,
                         ::testing::Values(RleCountCase{"Empty", {}, 4, 4, false, 0},
                                           RleCountCase{"RunCutAtRowEnd", {10, 1}, 4, 4, false, 4},
                                           RleCountCase{"RunsPastRowEndSetNothing", {4, 1, 4, 1}, 4, 4, false, 4},
                                           RleCountCase{"Literal", {0, 3, 7, 8, 9, 0}, 8, 1, false, 3},
                                           RleCountCase{"Rle4OddLiteral", {0, 3, 0x12, 0x30}, 8, 1, true, 3},
                                           RleCountCase{"LiteralCutByTheData", {0, 5, 1, 2}, 8, 1, false, 2},
                                           RleCountCase{"LineEndsAndRuns", {2, 1, 0, 0, 2, 1}, 4, 2, false, 4},
                                           RleCountCase{"DeltaMovesRight", {0, 2, 2, 0, 5, 1}, 4, 1, false, 2},
                                           RleCountCase{"DeltaPastTheTop", {0, 2, 0, 9, 5, 1}, 4, 2, false, 0},
                                           RleCountCase{"EndOfBitmapStops", {2, 1, 0, 1, 2, 1}, 4, 1, false, 2},
                                           RleCountCase{"RowsPastTheHeight", {2, 1, 0, 0, 2, 1}, 4, 1, false, 2},
                                           RleCountCase{"HalfAnEscape", {0}, 4, 1, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// `rows` rows of 2048 pixels in runs, then `last` pixels on one more row.
Bytes DescribedRows(int rows, int last)
{
    // Each 2048-pixel row is eight runs of 255 plus a run of 8, each of value 3, ended by the
    // line-end escape 0,0.
    Bytes stream;
    auto row = [&](int pixels) {
        for (int left = pixels; left > 0; left -= 255)
            stream.insert(stream.end(), {static_cast<std::uint8_t>(std::min(left, 255)), 3});
        stream.insert(stream.end(), {0, 0});
    };
    for (int i = 0; i < rows; ++i)
        row(2048);
    row(last);
    return stream;
}

TEST(RleCost, LargeImagesNeedAQuarterDescribed)
{
    // 0,1 is only an end-of-bitmap escape, so it describes no pixels at all.
    const Bytes none{0, 1};
    EXPECT_TRUE(IsRleWorthDecoding(none.data(), none.size(), 2048, 2048, false)) << "small enough to pay for";
    EXPECT_FALSE(IsRleWorthDecoding(none.data(), none.size(), 2048, 2049, false));

    // 2048 x 4096 is 8 Mi pixels: 2 Mi described is a quarter.
    const Bytes quarter = DescribedRows(1023, 2048);
    // 1023 full rows plus a full last row make 1024 × 2048 = 2 Mi described pixels.
    EXPECT_TRUE(IsRleWorthDecoding(quarter.data(), quarter.size(), 2048, 4096, false));
    const Bytes justUnder = DescribedRows(1023, 2047);
    // One pixel fewer than a quarter is refused.
    EXPECT_FALSE(IsRleWorthDecoding(justUnder.data(), justUnder.size(), 2048, 4096, false));
}

} // namespace
