/*
 * Checks DibPsnr, which compares the colour channels of two DIB blocks and returns their peak
 * signal-to-noise ratio, infinity when they match and nullopt when their sizes differ. Make builds
 * each block from an Image: a 5 x 3 gradient stored at 24 or 32 bits, optionally with one byte
 * altered or another filler byte. The cases show that row padding and the fourth byte of a 32-bit
 * pixel do not count, and that the bit depths may differ.
 */
#include "bmp_builder.h"
#include "dib_compare.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kWidth = 5; // 24-bit rows of 15 bytes, padded to 16
constexpr int kHeight = 3;

// The same smooth pattern at 24 or 32 bits; `change` alters one byte of a 24-bit image.
struct Image {
    std::uint16_t bitCount = 24;
    int width = kWidth;
    // SIZE_MAX means no byte is changed.
    std::size_t changedByte = SIZE_MAX;
    int change = 0;
    // Filler for each byte the pattern skips: row padding and, at 32 bits, the fourth byte of each
    // pixel.
    BYTE padding = 0;
};

HDIB Make(const Image& image)
{
    DibSpec spec;
    spec.width = image.width;
    spec.height = kHeight;
    spec.bitCount = image.bitCount;
    const std::size_t bytesPerPixel = image.bitCount / 8;
    const auto stride = static_cast<std::size_t>(DibRowStride(image.bitCount, image.width));
    spec.pixels.assign(stride * kHeight, image.padding);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < image.width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                spec.pixels[y * stride + x * bytesPerPixel + c] = static_cast<BYTE>(40 * c + 20 * x + 7 * y);
    if (image.changedByte != SIZE_MAX)
        spec.pixels[image.changedByte] = static_cast<BYTE>(spec.pixels[image.changedByte] + image.change);
    return BlockFromBytes(MakeDib(spec));
}

struct PsnrCase {
    const char* name;
    Image first;
    Image second;
    std::optional<double> expected;
};

class DibPsnrTest : public LeakCheckedTestWithParam<PsnrCase> {};

TEST_P(DibPsnrTest, ComparesTheColoursOfEveryPixel)
{
    HDIB first = Make(GetParam().first);
    HDIB second = Make(GetParam().second);
    const auto psnr = DibPsnr(first, second);
    ASSERT_EQ(psnr.has_value(), GetParam().expected.has_value());
    if (psnr) {
        EXPECT_DOUBLE_EQ(*psnr, *GetParam().expected);
    }
    GlobalFree(first);
    GlobalFree(second);
}

const double kInfinity = std::numeric_limits<double>::infinity();
// One byte off by 10 among 5 x 3 pixels of 3 channels.
const double kOneByteOff = 10 * std::log10(255.0 * 255.0 / (100.0 / (kWidth * kHeight * 3)));

// Byte 16 + 3 * 2 is the blue channel of pixel 2 in row 1 of 16-byte rows; its 47 becomes 57.
INSTANTIATE_TEST_SUITE_P(
    Cases, DibPsnrTest,
    ::testing::Values(
        PsnrCase{"Identical", {}, {}, kInfinity},
        PsnrCase{"OneByteOff", {}, {.changedByte = 16 + 3 * 2, .change = 10}, kOneByteOff},
        PsnrCase{"RowPaddingIsNoPixel", {}, {.padding = 0xFF}, kInfinity},
        PsnrCase{"SamePixelsAt32Bits", {}, {.bitCount = 32}, kInfinity},
        PsnrCase{"OneByteOffAgainst32Bits", {.bitCount = 32}, {.changedByte = 16 + 3 * 2, .change = 10}, kOneByteOff},
        PsnrCase{"SizesDiffer", {}, {.width = kWidth + 1}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
