#include "bmp_builder.h"
#include "dib_file.h"
#include "scoped_handle.h"
#include "ssim.h"

#include <functional>

namespace {

// A 24-bit image given by a function of (x, y from the top, channel: 0 blue, 1 green, 2 red).
using Pixels = std::function<int(int x, int y, int channel)>;

Bytes Dib24(int width, int height, const Pixels& pixels)
{
    return MakeDib(Rgb24Spec(width, height, pixels));
}

LumaPlane Luma(const Bytes& dib)
{
    const ScopedBlock block(BlockFromBytes(dib));
    auto luma = DibLuma(block.Get());
    EXPECT_TRUE(luma);
    return luma.value_or(LumaPlane{});
}

class SsimTest : public LeakCheckedTest {
protected:
    static Pixels Coffee()
    {
        static const Bytes file = ReadWholeFile(TestDataFile("coffee.bmp"));
        return [](int x, int y, int c) {
            constexpr std::size_t kStride = 900; // 300 pixels of 3 bytes, bottom-up after 54 bytes of headers
            return static_cast<int>(file.at(54 + (199 - y) * kStride + 3 * x + c));
        };
    }
};

struct ReferenceCase {
    const char* name;
    int width;
    int height;
    std::function<Pixels(const Pixels&)> distort;
    double expected;
};

// A small pattern with detail at every scale, for images other than the photograph.
int Pattern(int x, int y, int c)
{
    const int a = ((x * x + 3 * y) * 7) % 256;
    return c == 0 ? a : c == 1 ? (a * 3) % 256 : 255 - a;
}

// Expected values: scikit-image 0.19.3, skimage.metrics.structural_similarity on the
// luma 0.299 R + 0.587 G + 0.114 B as float64, with gaussian_weights=True, sigma=1.5,
// use_sample_covariance=False, data_range=255 (computed once; no Python at test time).
TEST_F(SsimTest, MatchesThePublishedImplementation)
{
    const auto shiftLeft = [](int width) {
        return [width](const Pixels& p) -> Pixels {
            return [p, width](int x, int y, int c) { return p(std::min(x + 1, width - 1), y, c); };
        };
    };
    const ReferenceCase cases[] = {
        {"coffee with a ramp added", 300, 200,
         [](const Pixels& p) -> Pixels {
             return [p](int x, int y, int c) { return std::min(255, p(x, y, c) + (x * 7 + y * 13) % 32); };
         },
         0.690319},
        {"coffee at half contrast", 300, 200,
         [](const Pixels& p) -> Pixels { return [p](int x, int y, int c) { return p(x, y, c) / 2 + 64; }; }, 0.794559},
        {"coffee one pixel to the left", 300, 200, shiftLeft(300), 0.737731},
        {"24 x 16 pattern one pixel to the left", 24, 16, shiftLeft(24), 0.076178},
    };
    for (const ReferenceCase& c : cases) {
        const Pixels original = c.width == 300 ? Coffee() : Pixels(Pattern);
        const Bytes originalDib = Dib24(c.width, c.height, original);
        const SsimReference reference(Luma(originalDib));
        const ScopedBlock originalBlock(BlockFromBytes(originalDib));
        const ScopedBlock distorted(BlockFromBytes(Dib24(c.width, c.height, c.distort(original))));
        // The kept reference of a search and the single comparison of a report.
        for (const auto ssim : {reference.Compare(distorted.Get()), DibSsim(originalBlock.Get(), distorted.Get())}) {
            ASSERT_TRUE(ssim) << c.name;
            EXPECT_NEAR(*ssim, c.expected, 2e-6) << c.name; // six decimals given
        }
    }
}

TEST_F(SsimTest, OneForTheSameImageAndNothingForAnotherSizeOrABrokenOne)
{
    // 7 x 5 is smaller than the window both ways: every pixel counts, mirrored at the edges.
    for (const auto& [width, height] : {std::pair{300, 200}, std::pair{24, 16}, std::pair{7, 5}, std::pair{1, 1}}) {
        const Pixels original = width == 300 ? Coffee() : Pixels(Pattern);
        const Bytes dib = Dib24(width, height, original);
        const SsimReference reference(Luma(dib));
        const ScopedBlock same(BlockFromBytes(dib));
        const ScopedBlock wider(BlockFromBytes(Dib24(width + 1, height, Pattern)));
        const ScopedBlock broken(BlockFromBytes(Bytes(dib.begin(), dib.begin() + 20)));
        EXPECT_NEAR(reference.Compare(same.Get()).value_or(0), 1.0, 1e-6) << width << " x " << height;
        EXPECT_FALSE(reference.Compare(wider.Get())) << width << " x " << height;
        EXPECT_FALSE(reference.Compare(broken.Get())) << width << " x " << height;
        EXPECT_NEAR(DibSsim(same.Get(), same.Get()).value_or(0), 1.0, 1e-6) << width << " x " << height;
        EXPECT_FALSE(DibSsim(same.Get(), wider.Get())) << width << " x " << height;
        EXPECT_FALSE(DibSsim(broken.Get(), same.Get())) << width << " x " << height;
        EXPECT_FALSE(DibSsim(same.Get(), broken.Get())) << width << " x " << height;
    }
}

TEST_F(SsimTest, LumaOfEveryLayoutIsThatOfItsColours)
{
    // Every pixel of rows of every width up to 37, so that each way through the row
    // (eight pixels at a time, the rest one by one) meets every kind of end.
    for (int width = 1; width <= 37; ++width) {
        const auto pixel = [](int x, int y, int c) { return (x * 37 + y * 11 + c * 101) % 256; };
        const LumaPlane plane = Luma(Dib24(width, 2, pixel));
        ASSERT_EQ(plane.values.size(), static_cast<std::size_t>(width) * 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_NEAR(plane.values[static_cast<std::size_t>(y * width + x)],
                            0.299 * pixel(x, y, 2) + 0.587 * pixel(x, y, 1) + 0.114 * pixel(x, y, 0), 1e-4)
                    << x << ", " << y << " of width " << width;
    }
    // An 8-bit image with a table: luma comes from the colours the indices name.
    DibSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.bitCount = 8;
    spec.clrUsed = 2;
    spec.paletteEntries = 2;
    spec.pixels = {1, 0, 0, 0};
    Bytes dib = MakeDib(spec);
    const std::uint8_t colours[] = {10, 20, 30, 0, 200, 100, 50, 0}; // blue, green, red, reserved
    std::copy(std::begin(colours), std::end(colours), dib.begin() + 40);
    const LumaPlane luma = Luma(dib);
    ASSERT_EQ(luma.values.size(), 2u);
    EXPECT_NEAR(luma.values[0], 0.299 * 50 + 0.587 * 100 + 0.114 * 200, 1e-3);
    EXPECT_NEAR(luma.values[1], 0.299 * 30 + 0.587 * 20 + 0.114 * 10, 1e-3);
    const ScopedBlock broken(BlockFromBytes(Bytes(dib.begin(), dib.begin() + 20)));
    EXPECT_FALSE(DibLuma(broken.Get()));
}

} // namespace
