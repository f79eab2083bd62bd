/*
 * Exercises the codec's entry points from end to end. Generated bitmaps are compressed to JPEG
 * streams and decoded back into BMP files or packed DIBs, then checked for header fields, sizes,
 * pixel closeness (PSNR) and exact agreement with a plain libjpeg decode. Further cases check
 * argument refusal, malformed bitmaps, damaged streams, the rows listener's announcements,
 * trailing bytes and the return of the large coding buffers. Every test derives from a
 * leak-checked fixture, so each block that Compress, Decompress or BlockFromBytes hands out is
 * freed before the test ends, failure paths included.
 */
#include "byte_order.h"
#include "codec_fixtures.h"
#include "dib.h"
#include "dib_compare.h"
#include "imgtk32_test_hooks.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include <jpeglib.h>

namespace {

// Odd sizes, so that rows need padding (35 × 3 = 105 bytes, padded to 108) and neither side is a
// multiple of the 8- or 16-pixel JPEG blocks.
constexpr int kWidth = 35;
constexpr int kHeight = 39;

// The fixture's leak check is why every block below is freed explicitly, even in tests that only
// inspect results.
class CodecTest : public LeakCheckedTest {};

// The decompressed BMP file's DIB as its own block, for comparisons.
HGLOBAL DibOfBlock(HGLOBAL file)
{
    // Copies the block's bytes first, because DibOfFile works on a byte vector and returns a fresh
    // block of its own.
    const Bytes bytes = BytesOfBlock(file);
    return DibOfFile(bytes);
}

// Both DIBs are freed before returning, so the caller only owns the decoded file block. An empty
// optional from DibPsnr is passed on unchanged.
std::optional<double> PsnrOfRoundTrip(const Bytes& file, HGLOBAL decoded)
{
    HGLOBAL original = DibOfFile(file);
    HGLOBAL preview = DibOfBlock(decoded);
    const auto psnr = DibPsnr(original, preview);
    GlobalFree(original);
    GlobalFree(preview);
    return psnr;
}

// One generated bitmap depth paired with one coding scheme: 10 and 20 are named Baseline and
// Progressive in the argument cases, and 10, 23 and 21 carry 4:4:4, 4:2:2 and 4:2:0 chroma in the
// sampling test.
struct RoundTripCase {
    Depth depth;
    LONG scheme;
};

class CodecRoundTripTest : public LeakCheckedTestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTripTest, KeepsSizeAndPictureAtBestQuality)
{
    // Each depth gives a different input layout (palette, RLE, 16-bit, top-down, 32-bit), yet the
    // same picture, so the decoded output can be held to one standard.
    const Bytes file = MakeImageFile(GetParam().depth, kWidth, kHeight);
    // Progressive coding takes factors 1 to 100 and the baseline schemes 1 to 255. The argument
    // cases tie both of these lowest factors to JPEG quality 100.
    const LONG best = GetParam().scheme == 20 ? 1 : 2;
    CodecRun stream = Compress(file, GetParam().scheme, best);
    ASSERT_EQ(stream.result, IMGTK_OK);
    ASSERT_NE(stream.block, nullptr);
    // The reported length must be the whole block, with no slack bytes after the stream.
    EXPECT_EQ(stream.length, GlobalSize(stream.block));

    // Colour resolution 24 asks for a 24-bit file whatever the input depth was, so the header
    // checks below hold for every case.
    CodecRun decoded = Decompress(stream.block, 24);
    ASSERT_EQ(decoded.result, IMGTK_OK);
    const Bytes bmp = BytesOfBlock(decoded.block);
    ASSERT_EQ(bmp.size(), decoded.length);
    EXPECT_EQ(bmp[0], 'B');
    // Offset 2 of the file header holds the whole file's size. Offset 10 holds the pixel offset:
    // 54 = 14-byte file header + 40-byte info header, with no palette.
    EXPECT_EQ(ReadLE32(&bmp[2]), bmp.size());
    EXPECT_EQ(ReadLE32(&bmp[10]), 54u);
    const BYTE* info = &bmp[14];
    EXPECT_EQ(ReadLE32(info), 40u);
    EXPECT_EQ(ReadLE32Signed(info + kBiWidth), kWidth);
    // A positive height means bottom-up rows. The top-down input must come out flipped, not with a
    // negative height.
    EXPECT_EQ(ReadLE32Signed(info + kBiHeight), kHeight) << "bottom-up";
    EXPECT_EQ(ReadLE16(info + kBiBitCount), 24);
    // Worked for 35 × 39: 105 bytes per row padded to 108, × 39 rows = 4212 bytes.
    EXPECT_EQ(ReadLE32(info + kBiSizeImage), DibRowStride(24, kWidth) * kHeight);
    EXPECT_EQ(ReadLE32(info + kBiClrUsed), 0u);
    EXPECT_EQ(ReadLE32(info + kBiClrImportant), 0u);
    const auto psnr = PsnrOfRoundTrip(file, decoded.block);
    ASSERT_TRUE(psnr.has_value());
    // The 4:4:4 scheme keeps full chroma, so it is held to a higher PSNR than the subsampled and
    // progressive schemes.
    EXPECT_GT(*psnr, GetParam().scheme == 10 ? 40.0 : 30.0);
    GlobalFree(stream.block);
    GlobalFree(decoded.block);
}

// 9 depths × 4 schemes give 36 cases, each named depth_Scheme, for example Rle8_Scheme23.
std::vector<RoundTripCase> AllDepthsAndSchemes()
{
    std::vector<RoundTripCase> cases;
    for (Depth depth : {Depth::Pal4, Depth::Pal8, Depth::Gray8, Depth::Core8, Depth::Rle8, Depth::Rgb16, Depth::Rgb24,
                        Depth::Rgb24TopDown, Depth::Rgb32})
        for (LONG scheme : {10, 23, 21, 20})
            cases.push_back({depth, scheme});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, CodecRoundTripTest, ::testing::ValuesIn(AllDepthsAndSchemes()), [](const auto& info) {
    return std::string(DepthName(info.param.depth)) + "_Scheme" + std::to_string(info.param.scheme);
});

// Reuses RoundTripCase but runs only eight chosen pairs, since each case decodes twice and
// previews twice.
class CodecPackedDibTest : public LeakCheckedTestWithParam<RoundTripCase> {};

// The packed-DIB entries give what the file entries give: the same stream, and the
// same image less its file header (at 24 bits and quantised to 256 colours). The quick
// preview is that very image, made without the stream.
TEST_P(CodecPackedDibTest, MatchTheFileEntries)
{
    const Bytes file = MakeImageFile(GetParam().depth, kWidth, kHeight);
    // The file-based stream is the reference that the packed-DIB stream must match byte for byte.
    CodecRun fromFile = Compress(file, GetParam().scheme, 30);
    ASSERT_EQ(fromFile.result, IMGTK_OK);
    HGLOBAL dib = DibOfFile(file);
    HGLOBAL stream = nullptr;
    DWORD streamLength = 0;
    // The length passed is the whole block, because DibOfFile's block holds exactly the DIB.
    ASSERT_EQ(CodecCompressDib(dib, static_cast<DWORD>(GlobalSize(dib)), &stream, &streamLength, GetParam().scheme, 30),
              IMGTK_OK);
    // Same input pixels, scheme and factor must give an identical stream, whether the input came
    // as a file or as a DIB.
    EXPECT_EQ(BytesOfBlock(stream), BytesOfBlock(fromFile.block));
    // At 8 the output is quantised to a palette. The equality checks therefore also require
    // quantisation to be deterministic across the two entry points.
    for (const LONG colorRes : {24, 8}) {
        CodecRun decoded = Decompress(stream, colorRes);
        ASSERT_EQ(decoded.result, IMGTK_OK);
        HGLOBAL packed = nullptr;
        DWORD packedLength = 0;
        // Null listener and context: no rows are announced here.
        ASSERT_EQ(CodecDecompressDib(stream, streamLength, &packed, &packedLength, colorRes, nullptr, nullptr),
                  IMGTK_OK);
        const Bytes bmp = BytesOfBlock(decoded.block);
        // The packed DIB is the decoded file minus its 14-byte file header, so palette and pixels
        // must line up exactly.
        EXPECT_EQ(BytesOfBlock(packed), Bytes(bmp.begin() + 14, bmp.end())) << "colour resolution " << colorRes;
        EXPECT_EQ(packedLength, decoded.length - 14);
        HGLOBAL quick = nullptr;
        DWORD quickLength = 0;
        // The preview is taken from the original DIB, not from the stream, yet it must equal the
        // decoded packed DIB. The preview must therefore code and decode internally with the same
        // settings.
        ASSERT_EQ(CodecPreviewDib(dib, static_cast<DWORD>(GlobalSize(dib)), &quick, &quickLength, GetParam().scheme, 30,
                                  colorRes, nullptr, nullptr),
                  IMGTK_OK);
        EXPECT_EQ(BytesOfBlock(quick), BytesOfBlock(packed)) << "quick preview at colour resolution " << colorRes;
        EXPECT_EQ(quickLength, packedLength);
        GlobalFree(quick);
        GlobalFree(packed);
        GlobalFree(decoded.block);
    }
    GlobalFree(stream);
    GlobalFree(dib);
    GlobalFree(fromFile.block);
}

// Spreads the eight cases over all four schemes and several input layouts without running the full
// cross product.
INSTANTIATE_TEST_SUITE_P(Images, CodecPackedDibTest,
                         ::testing::Values(RoundTripCase{Depth::Pal4, 21}, RoundTripCase{Depth::Core8, 10},
                                           RoundTripCase{Depth::Rle8, 23}, RoundTripCase{Depth::Rgb16, 20},
                                           RoundTripCase{Depth::Rgb24TopDown, 10}, RoundTripCase{Depth::Rgb32, 21},
                                           RoundTripCase{Depth::Rgb24, 20}, RoundTripCase{Depth::Gray8, 20}),
                         [](const auto& info) {
                             return std::string(DepthName(info.param.depth)) + "_Scheme" +
                                    std::to_string(info.param.scheme);
                         });

// Parameterised by scheme alone. The factor ranges differ per scheme and are chosen inside the
// test.
class CodecQualityTest : public LeakCheckedTestWithParam<LONG> {};

// A higher quality factor gives a smaller stream and a poorer picture.
TEST_P(CodecQualityTest, SizeShrinksAndPsnrFallsAsTheFactorRises)
{
    const LONG scheme = GetParam();
    // Each list runs from the lowest factor to the top of its scheme's accepted range: 100 for
    // progressive, 255 otherwise.
    const std::vector<LONG> factors =
        scheme == 20 ? std::vector<LONG>{1, 25, 50, 75, 100} : std::vector<LONG>{2, 60, 128, 200, 255};
    const Bytes file = MakeImageFile(Depth::Rgb24, 96, 80);
    // Starting values that the first factor always beats, so only successive pairs are compared.
    DWORD lastSize = ~DWORD{0};
    double lastPsnr = 1e9;
    for (LONG factor : factors) {
        CodecRun stream = Compress(file, scheme, factor);
        ASSERT_EQ(stream.result, IMGTK_OK);
        CodecRun decoded = Decompress(stream.block, 24);
        ASSERT_EQ(decoded.result, IMGTK_OK);
        // A missing PSNR counts as 0, which still satisfies the falling-PSNR check but leaves the
        // size check to catch a broken run.
        const double psnr = PsnrOfRoundTrip(file, decoded.block).value_or(0);
        EXPECT_LT(stream.length, lastSize) << "factor " << factor;
        // A 0.01 dB allowance lets two neighbouring factors give practically equal pictures
        // without failing.
        EXPECT_LE(psnr, lastPsnr + 0.01) << "factor " << factor;
        lastSize = stream.length;
        lastPsnr = psnr;
        GlobalFree(stream.block);
        GlobalFree(decoded.block);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, CodecQualityTest, ::testing::Values(10, 23, 21, 20));

TEST_F(CodecTest, ChromaSamplingFollowsTheScheme)
{
    // 64 × 64 divides evenly into 16-pixel blocks, so size differences come from chroma sampling
    // alone, not from edge padding.
    const Bytes file = MakeImageFile(Depth::Rgb24, 64, 64);
    std::vector<DWORD> sizes;
    // The scheme order matters: the two EXPECT_GT checks below compare neighbours in this order.
    for (LONG scheme : {10, 23, 21}) {
        CodecRun stream = Compress(file, scheme, 30);
        sizes.push_back(stream.length);
        const Bytes bytes = BytesOfBlock(stream.block);
        // A colour input is coded with three components (Y, Cb, Cr) under every scheme. Only the
        // sampling differs.
        EXPECT_EQ(JpegComponents(bytes), 3);
        GlobalFree(stream.block);
    }
    EXPECT_GT(sizes[0], sizes[1]) << "4:4:4 carries more chroma than 4:2:2";
    EXPECT_GT(sizes[1], sizes[2]) << "4:2:2 more than 4:2:0";
}

TEST_F(CodecTest, ColorResolutionEightGivesAtMost256Colours)
{
    // The quality factor is 2 and the picture is 120 × 90, large enough that quantisation needs a
    // sizeable palette.
    CodecRun stream = Compress(MakeImageFile(Depth::Rgb24, 120, 90), 10, 2);
    CodecRun decoded = Decompress(stream.block, 8);
    ASSERT_EQ(decoded.result, IMGTK_OK);
    const Bytes bmp = BytesOfBlock(decoded.block);
    const BYTE* info = &bmp[14];
    const DWORD entries = ReadLE32(info + kBiClrUsed);
    EXPECT_EQ(ReadLE16(info + kBiBitCount), 8);
    // More than 16 entries shows a real quantised palette, not a tiny fallback one.
    EXPECT_GT(entries, 16u);
    EXPECT_LE(entries, 256u);
    // The pixel offset follows the palette: 54 + 4 bytes per entry. With 200 entries that would be
    // 854.
    EXPECT_EQ(ReadLE32(&bmp[10]), 54 + 4 * entries);
    // 120 is already a multiple of 4, so the stride is 120 and the bits fill 120 × 90 = 10800
    // bytes.
    EXPECT_EQ(ReadLE32(info + kBiSizeImage), DibRowStride(8, 120) * 90);
    EXPECT_EQ(bmp.size(), 54 + 4 * entries + DibRowStride(8, 120) * 90);
    // With no row padding at width 120, every byte after the palette is a pixel index, so every
    // one can be checked against the entry count.
    for (std::size_t i = 54 + 4 * entries; i < bmp.size(); ++i)
        ASSERT_LT(bmp[i], entries) << "every pixel names a colour of the table";
    EXPECT_GT(PsnrOfRoundTrip(MakeImageFile(Depth::Rgb24, 120, 90), decoded.block).value_or(0), 25.0);

    // Colour resolution 0 keeps the stream's own depth. For a colour stream that is 24 bits, with
    // no quantisation.
    CodecRun own = Decompress(stream.block, 0);
    EXPECT_EQ(ReadLE16(&BytesOfBlock(own.block)[14 + kBiBitCount]), 24) << "a colour stream's own depth";
    for (HGLOBAL block : {stream.block, decoded.block, own.block})
        GlobalFree(block);
}

TEST_F(CodecTest, GreyStaysGrey)
{
    // The generated grey image must be recognised as grey and coded with one component instead of
    // three.
    CodecRun stream = Compress(MakeImageFile(Depth::Gray8, 40, 30), 21, 2);
    ASSERT_EQ(stream.result, IMGTK_OK);
    EXPECT_EQ(JpegComponents(BytesOfBlock(stream.block)), 1) << "coded with one component";

    struct Expect {
        LONG colorRes;
        WORD bitCount;
    };
    // Resolutions 0 and 8 give an 8-bit file with a palette. Resolution 24 forces 24 bits even for
    // a grey stream.
    for (const Expect& expect : {Expect{0, 8}, Expect{8, 8}, Expect{24, 24}}) {
        CodecRun decoded = Decompress(stream.block, expect.colorRes);
        ASSERT_EQ(decoded.result, IMGTK_OK);
        const Bytes bmp = BytesOfBlock(decoded.block);
        EXPECT_EQ(ReadLE16(&bmp[14 + kBiBitCount]), expect.bitCount) << expect.colorRes;
        // In the 8-bit case only the palette needs checking, since pixels are indices. Each BGRx
        // entry must have three equal channels.
        if (expect.bitCount == 8) {
            const DWORD entries = ReadLE32(&bmp[14 + kBiClrUsed]);
            for (DWORD i = 0; i < entries; ++i) {
                const BYTE* entry = &bmp[54 + 4 * i];
                EXPECT_TRUE(entry[0] == entry[1] && entry[1] == entry[2]) << "entry " << i;
            }
        } else {
            // Width 40 gives 120-byte rows with no padding, so stepping 3 bytes from offset 54
            // visits whole pixels only.
            for (std::size_t i = 54; i + 2 < bmp.size(); i += 3)
                ASSERT_TRUE(bmp[i] == bmp[i + 1] && bmp[i + 1] == bmp[i + 2]);
        }
        GlobalFree(decoded.block);
    }
    GlobalFree(stream.block);
}

// One call of Compress and of CodecJpegQuality. The name becomes the test name.
struct ArgumentCase {
    const char* name;
    LONG scheme;
    LONG qFactor;
    LONG expected;
    LONG quality; // the JPEG quality the factor is coded with; 0 when refused
};

class CodecArgumentTest : public LeakCheckedTestWithParam<ArgumentCase> {};

TEST_P(CodecArgumentTest, RefusesSchemesAndFactorsOutOfRange)
{
    CodecRun run = Compress(MakeImageFile(Depth::Rgb24, 8, 8), GetParam().scheme, GetParam().qFactor);
    EXPECT_EQ(run.result, GetParam().expected);
    // A block is handed back exactly when the result is OK; a refusal leaves nothing to free.
    EXPECT_EQ(run.block != nullptr, GetParam().expected == IMGTK_OK);
    // The quality mapping is checked on its own, so a wrong mapping is caught even when
    // compression succeeds.
    EXPECT_EQ(CodecJpegQuality(GetParam().scheme, GetParam().qFactor), GetParam().quality);
    GlobalFree(run.block);
}

// Baseline factors run 1 to 255: 1 → 100, 3 shares 2's quality of 100, 128 → 51 and 255 → 1.
// Progressive factors run 1 to 100, with 100 → 1. Factors outside these ranges and unknown schemes
// are refused, with quality 0.
INSTANTIATE_TEST_SUITE_P(Arguments, CodecArgumentTest,
                         ::testing::Values(ArgumentCase{"Baseline1", 10, 1, IMGTK_OK, 100},
                                           ArgumentCase{"Baseline3SharesWith2", 10, 3, IMGTK_OK, 100},
                                           ArgumentCase{"Baseline128", 10, 128, IMGTK_OK, 51},
                                           ArgumentCase{"Baseline255", 21, 255, IMGTK_OK, 1},
                                           ArgumentCase{"Baseline0", 10, 0, IMGTK_E_QFACTOR, 0},
                                           ArgumentCase{"Baseline256", 23, 256, IMGTK_E_QFACTOR, 0},
                                           ArgumentCase{"Progressive1", 20, 1, IMGTK_OK, 100},
                                           ArgumentCase{"Progressive100", 20, 100, IMGTK_OK, 1},
                                           ArgumentCase{"Progressive101", 20, 101, IMGTK_E_QFACTOR, 0},
                                           ArgumentCase{"Progressive0", 20, 0, IMGTK_E_QFACTOR, 0},
                                           ArgumentCase{"Scheme99", 99, 128, IMGTK_E_SCHEME, 0},
                                           ArgumentCase{"Scheme0", 0, 128, IMGTK_E_SCHEME, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodecTest, RefusesMissingHandlesAndLengthsBeyondTheBlock)
{
    const Bytes file = MakeImageFile(Depth::Rgb24, 8, 8);
    HGLOBAL input = BlockFromBytes(file);
    // A non-null sentinel, so that the checks on out show a failing call resets the output handle
    // to null, not merely leaves it alone.
    HGLOBAL out = reinterpret_cast<HGLOBAL>(1);
    DWORD length = 0;
    // A null input or a null output pointer is refused as an argument error before the handle or
    // length is looked at.
    EXPECT_EQ(CodecCompress(nullptr, 10, &out, &length, 10, 128), IMGTK_E_ARGUMENT);
    EXPECT_EQ(CodecCompress(input, 10, nullptr, &length, 10, 128), IMGTK_E_ARGUMENT);
    // A length one byte beyond the block's size is a handle error, not a read past the block.
    EXPECT_EQ(CodecCompress(input, static_cast<DWORD>(file.size() + 1), &out, &length, 10, 128), IMGTK_E_HANDLE);
    EXPECT_EQ(out, nullptr);
    // With a valid length, the bad colour resolution 16 is reported before the content, which is a
    // bitmap, not a JPEG stream.
    EXPECT_EQ(CodecDecompress(input, static_cast<DWORD>(file.size()), &out, &length, 16), IMGTK_E_COLORRES);
    EXPECT_EQ(CodecDecompress(input, static_cast<DWORD>(file.size() + 1), &out, &length, 8), IMGTK_E_HANDLE);
    // Only once arguments, resolution and length pass is the content parsed, and a BMP fails as a
    // corrupt JPEG.
    EXPECT_EQ(CodecDecompress(input, static_cast<DWORD>(file.size()), &out, &length, 8), IMGTK_E_JPEG_CORRUPT)
        << "a bitmap is no JPEG stream";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CodecCompressDib(nullptr, 10, &out, &length, 10, 128), IMGTK_E_ARGUMENT);
    EXPECT_EQ(CodecCompressDib(input, static_cast<DWORD>(file.size() + 1), &out, &length, 10, 128), IMGTK_E_HANDLE);
    // Three bytes cannot hold the 4-byte header-size field that starts a packed DIB.
    EXPECT_EQ(CodecCompressDib(input, 3, &out, &length, 10, 128), IMGTK_E_BMP_HEADER) << "shorter than a header size";
    EXPECT_EQ(CodecCompressDib(input, static_cast<DWORD>(file.size()), &out, &length, 10, 128), IMGTK_E_BMP_HEADER)
        << "a file is no packed DIB";
    // The preview entry checks in this order: output pointer, factor (101 is beyond progressive's
    // 100), colour resolution, then the DIB header.
    EXPECT_EQ(CodecPreviewDib(input, static_cast<DWORD>(file.size()), nullptr, &length, 20, 30, 8, nullptr, nullptr),
              IMGTK_E_ARGUMENT);
    EXPECT_EQ(CodecPreviewDib(input, static_cast<DWORD>(file.size()), &out, &length, 20, 101, 8, nullptr, nullptr),
              IMGTK_E_QFACTOR);
    EXPECT_EQ(CodecPreviewDib(input, static_cast<DWORD>(file.size()), &out, &length, 20, 30, 16, nullptr, nullptr),
              IMGTK_E_COLORRES);
    EXPECT_EQ(CodecPreviewDib(input, static_cast<DWORD>(file.size()), &out, &length, 20, 30, 8, nullptr, nullptr),
              IMGTK_E_BMP_HEADER)
        << "a file is no packed DIB";
    EXPECT_EQ(CodecDecompressDib(input, static_cast<DWORD>(file.size()), nullptr, &length, 8, nullptr, nullptr),
              IMGTK_E_ARGUMENT);
    EXPECT_EQ(CodecDecompressDib(input, static_cast<DWORD>(file.size()), &out, &length, 16, nullptr, nullptr),
              IMGTK_E_COLORRES);
    EXPECT_EQ(CodecDecompressDib(input, static_cast<DWORD>(file.size()), &out, &length, 8, nullptr, nullptr),
              IMGTK_E_JPEG_CORRUPT);
    EXPECT_EQ(out, nullptr);
    GlobalFree(input);
    // A handle that was allocated and then freed must be detected as a bad handle, not read.
    HGLOBAL freed = BlockFromBytes(file);
    GlobalFree(freed);
    EXPECT_EQ(CodecCompress(freed, 10, &out, &length, 10, 128), IMGTK_E_HANDLE);
}

// A malformed bitmap file and the specific error it must produce.
struct BadBitmap {
    const char* name;
    Bytes file;
    LONG expected;
};

class CodecBadBitmapTest : public LeakCheckedTestWithParam<BadBitmap> {};

TEST_P(CodecBadBitmapTest, RefusedWithItsCode)
{
    // Any valid scheme and factor serve, since the bitmap is refused before coding.
    CodecRun run = Compress(GetParam().file, 10, 128);
    EXPECT_EQ(run.result, GetParam().expected);
    EXPECT_EQ(run.block, nullptr);
}

// Take the file by value, so each case patches its own copy and the shared kRgb and kRle stay
// intact.
Bytes Patched32(Bytes file, std::size_t offset, std::uint32_t value)
{
    WriteLE32(&file[offset], value);
    return file;
}

Bytes Patched16(Bytes file, std::size_t offset, std::uint16_t value)
{
    WriteLE16(&file[offset], value);
    return file;
}

// drop must not exceed the file's size.
Bytes Truncated(Bytes file, std::size_t drop)
{
    file.resize(file.size() - drop);
    return file;
}

// A 4 × 1 8-bit image with 20 palette entries, valid indices 0 to 19. The third pixel, 20, is one
// past the palette.
Bytes BadIndex()
{
    DibSpec spec;
    spec.bitCount = 8;
    spec.clrUsed = 20;
    spec.paletteEntries = 20;
    spec.width = 4;
    spec.height = 1;
    spec.pixels = {1, 2, 20, 3};
    return MakeBmpFile(spec);
}

// A 2 × 1 16-bit BI_BITFIELDS image: green 0x03E0 and blue 0x001F are 5-bit runs, and red is the
// mask under test.
Bytes Bitfields(std::uint32_t red)
{
    DibSpec spec;
    spec.bitCount = 16;
    spec.compression = 3;
    spec.width = 2;
    spec.height = 1;
    spec.pixels = {0, 0, 0, 0};
    // The 40-byte info header comes first in the DIB; the three masks are inserted right after it.
    Bytes dib = MakeDib(spec);
    Bytes masks(12);
    WriteLE32(&masks[0], red);
    WriteLE32(&masks[4], 0x03E0);
    WriteLE32(&masks[8], 0x001F);
    dib.insert(dib.begin() + 40, masks.begin(), masks.end());
    // 66 = 14-byte file header + 40-byte info header + 12 bytes of masks, the offset of the pixel
    // bits.
    return MakeBmpFile(dib, 66);
}

// Built once, at static initialisation, and shared by every bad-bitmap case; each case patches a
// copy.
const Bytes kRgb = MakeImageFile(Depth::Rgb24, 8, 8);
const Bytes kRle = MakeImageFile(Depth::Rle8, 8, 8);

// Offsets follow the BMP layout: 0 is the signature, 10 the pixel offset, 14 the info-header size,
// 18 width, 22 height, 26 planes, 28 bit count, 30 compression (4 is JPEG in the BMP standard) and
// 46 the colour count. HeaderBeyondFile keeps 40 bytes, fewer than the 54 the two headers need.
// RleTopDown gives an RLE image a negative height. TooManyPixels asks for 32768 × 8193 pixels.
INSTANTIATE_TEST_SUITE_P(
    Files, CodecBadBitmapTest,
    ::testing::Values(
        BadBitmap{"NotBm", Patched16(kRgb, 0, 0x4142), IMGTK_E_NOT_BMP},
        BadBitmap{"OnlyFileHeader", Bytes(kRgb.begin(), kRgb.begin() + 16), IMGTK_E_NOT_BMP},
        BadBitmap{"HeaderSize16", Patched32(kRgb, 14, 16), IMGTK_E_BMP_HEADER},
        BadBitmap{"HeaderBeyondFile", Patched32(Bytes(kRgb.begin(), kRgb.begin() + 40), 10, 14), IMGTK_E_BMP_HEADER},
        BadBitmap{"Planes2", Patched16(kRgb, 26, 2), IMGTK_E_BMP_HEADER},
        BadBitmap{"BitCount7", Patched16(kRgb, 28, 7), IMGTK_E_BMP_HEADER},
        BadBitmap{"Jpeg", Patched32(kRgb, 30, 4), IMGTK_E_BMP_HEADER},
        BadBitmap{"RleTopDown", Patched32(kRle, 22, static_cast<std::uint32_t>(-8)), IMGTK_E_BMP_HEADER},
        BadBitmap{"ZeroWidth", Patched32(kRgb, 18, 0), IMGTK_E_BMP_DIMENSIONS},
        BadBitmap{"NegativeWidth", Patched32(kRgb, 18, static_cast<std::uint32_t>(-8)), IMGTK_E_BMP_DIMENSIONS},
        BadBitmap{"TooManyPixels", Patched32(Patched32(kRgb, 18, 1 << 15), 22, (1 << 13) + 1), IMGTK_E_BMP_TOO_LARGE},
        BadBitmap{"OffBitsBeyondFile", Patched32(kRgb, 10, 100000), IMGTK_E_BMP_LAYOUT},
        BadBitmap{"PaletteBeyondFile", Patched32(kRgb, 46, 100000), IMGTK_E_BMP_LAYOUT},
        BadBitmap{"MasksNotContiguous", Bitfields(0x7C01), IMGTK_E_BMP_LAYOUT},
        BadBitmap{"RowsCutShort", Truncated(kRgb, 1), IMGTK_E_BMP_TRUNCATED},
        BadBitmap{"PaletteIndex", BadIndex(), IMGTK_E_BMP_PALETTE_INDEX}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of MasksNotContiguous: red 0x7C00 is one run of five bits, so the same layout is
// accepted.
TEST_F(CodecTest, ContiguousMasksDecode)
{
    CodecRun run = Compress(Bitfields(0x7C00), 10, 128);
    EXPECT_EQ(run.result, IMGTK_OK);
    GlobalFree(run.block);
}

// Every truncation and many corruptions of a stream fail cleanly or decode; nothing is
// left behind and, under the sanitizers, nothing is read out of bounds.
TEST_F(CodecTest, DamagedStreamsFailCleanly)
{
    // One baseline and one progressive stream, since their decoders fail at different points.
    for (LONG scheme : {10, 20}) {
        CodecRun stream = Compress(MakeImageFile(Depth::Rgb24, 24, 20), scheme, 30);
        const Bytes good = BytesOfBlock(stream.block);
        GlobalFree(stream.block);
        int failures = 0;
        // Cuts every third byte from 0, so the empty block and cuts inside headers, tables and
        // scan data are all tried.
        for (std::size_t cut = 0; cut < good.size(); cut += 3) {
            HGLOBAL damaged = BlockFromBytes(Bytes(good.begin(), good.begin() + cut));
            CodecRun decoded = Decompress(damaged, 8);
            // Some cuts may still decode; at least one must fail, or truncation is not being
            // detected.
            failures += decoded.result != IMGTK_OK;
            // Success hands back a block and failure hands back none, for every cut.
            EXPECT_EQ(decoded.block == nullptr, decoded.result != IMGTK_OK);
            GlobalFree(decoded.block);
            GlobalFree(damaged);
        }
        EXPECT_GT(failures, 0);
        // Flips every fifth byte. Only freedom from leaks, crashes and out-of-bounds reads is
        // required, since a flipped byte in scan data may still decode.
        for (std::size_t at = 0; at < good.size(); at += 5) {
            Bytes flipped = good;
            flipped[at] ^= 0x5A;
            HGLOBAL damaged = BlockFromBytes(flipped);
            CodecRun decoded = Decompress(damaged, 24);
            GlobalFree(decoded.block);
            GlobalFree(damaged);
        }
    }
}

// What a rows listener heard: each newly completed row copied as it was announced.
struct HeardRows {
    // Each announced row count, in call order.
    std::vector<LONG> counts;
    // The image pointer of each call; a null marks the break-off announcement.
    std::vector<const BYTE*> images;
    std::vector<Bytes> rows; // top row first
    // Row size in bytes; the caller sets it to match the requested colour resolution.
    int stride = 0;

    // Reads the height from the packed DIB header and takes the pixel bits as the last stride ×
    // height bytes. It copies only rows not yet copied, up to the announced count, so each row is
    // captured at the moment it is first declared complete.
    static void Listen(void* context, const BYTE* image, DWORD length, LONG rows)
    {
        auto& heard = *static_cast<HeardRows*>(context);
        heard.counts.push_back(rows);
        heard.images.push_back(image);
        if (!image)
            return;
        const auto height = static_cast<LONG>(ReadLE32Signed(image + kBiHeight));
        const BYTE* bits = image + length - static_cast<std::size_t>(heard.stride) * height;
        for (auto y = static_cast<LONG>(heard.rows.size()); y < rows; ++y) {
            // Rows are stored bottom-up, so top row y sits at height − 1 − y. With height 39, row
            // 0 is the last row in memory.
            const BYTE* row = bits + static_cast<std::size_t>(height - 1 - y) * heard.stride;
            heard.rows.emplace_back(row, row + heard.stride);
        }
    }
};

// The listener hears rows only once they are complete, in order, to the last.
TEST_F(CodecTest, RowsListenerHearsCompleteRowsInOrder)
{
    const Bytes file = MakeImageFile(Depth::Rgb24, kWidth, kHeight);
    for (const LONG scheme : {21, 20}) {
        for (const LONG colorRes : {24, 8}) {
            SCOPED_TRACE("scheme " + std::to_string(scheme) + ", colour resolution " + std::to_string(colorRes));
            CodecRun stream = Compress(file, scheme, 30);
            ASSERT_EQ(stream.result, IMGTK_OK);
            HeardRows heard;
            // At resolution 8 rows hold one byte per pixel: 35 padded to 36, against 108 at 24
            // bits.
            heard.stride = static_cast<int>(DibRowStride(colorRes == 8 ? 8 : 24, kWidth));
            HGLOBAL dib = nullptr;
            DWORD length = 0;
            // Decodes with the listener attached. Schemes 21 and 20 cover the baseline and
            // progressive decoders.
            ASSERT_EQ(
                CodecDecompressDib(stream.block, stream.length, &dib, &length, colorRes, HeardRows::Listen, &heard),
                IMGTK_OK);
            ASSERT_FALSE(heard.counts.empty());
            // Counts may repeat but never go down.
            EXPECT_TRUE(std::is_sorted(heard.counts.begin(), heard.counts.end()));
            // The first announcement already names at least one complete row.
            EXPECT_EQ(heard.counts.front() > 0, true);
            EXPECT_EQ(heard.counts.back(), kHeight);
            const auto* image = static_cast<const BYTE*>(GlobalLock(dib));
            // Every call points into the very block that is handed back, so the image does not
            // move while it is being filled.
            EXPECT_EQ(std::count(heard.images.begin(), heard.images.end(), image), heard.images.size());
            HeardRows final;
            final.stride = heard.stride;
            // Replays the listener over the finished image. Any row copied during decoding that
            // differs from its final content was announced too early.
            HeardRows::Listen(&final, image, length, kHeight);
            EXPECT_EQ(heard.rows, final.rows) << "rows announced before they were complete";
            GlobalUnlock(dib);
            GlobalFree(dib);

            GlobalFree(stream.block);
        }
    }
}

// A baseline stream that breaks off: the rows before the break are heard, then a null
// image and -1 (before the image is freed).
TEST_F(CodecTest, RowsListenerHearsABreakOff)
{
    // A 200 × 200 baseline stream, large enough that cutting it in half leaves many rows already
    // decoded.
    CodecRun stream = Compress(MakeImageFile(Depth::Rgb24, 200, 200), 21, 30);
    ASSERT_EQ(stream.result, IMGTK_OK);
    const Bytes whole = BytesOfBlock(stream.block);
    HGLOBAL cut = BlockFromBytes(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    HeardRows heard;
    heard.stride = static_cast<int>(DibRowStride(24, 200));
    HGLOBAL dib = nullptr;
    DWORD length = 0;
    // The listener is given a stream cut at half its length.
    EXPECT_EQ(
        CodecDecompressDib(cut, static_cast<DWORD>(GlobalSize(cut)), &dib, &length, 24, HeardRows::Listen, &heard),
        IMGTK_E_JPEG_CORRUPT);
    // A failed decode hands back no DIB, even though rows were announced from it.
    EXPECT_EQ(dib, nullptr);
    ASSERT_GE(heard.counts.size(), 2u);
    EXPECT_GT(heard.counts.front(), 0);
    // The announcement just before the final one stayed short of the full 200 rows.
    EXPECT_LT(heard.counts[heard.counts.size() - 2], 200);
    // The break-off is signalled with −1 and a null image, after the row announcements.
    EXPECT_EQ(heard.counts.back(), -1);
    EXPECT_EQ(heard.images.back(), nullptr);
    GlobalFree(cut);
    GlobalFree(stream.block);
}

// The whole-image buffers of optimised and progressive coding (18 MB here) are given
// libjpeg in mappings of their own, by the library's allocator; every one is given back.
TEST_F(CodecTest, LargeCodingBuffersAreGivenBack)
{
    // RTLD_NOLOAD only finds the library if it is already loaded, so this checks the test runs
    // against it without loading a second copy.
    void* library = dlopen("libkivo_imgtk32.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    // The globally resolved large-buffer hooks must be the library's own, or the mapping counts
    // below would not see libjpeg's allocations.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "jpeg_get_large"), dlsym(library, "jpeg_get_large")) << "libjpeg's is in use";
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "jpeg_free_large"), dlsym(library, "jpeg_free_large"));
    dlclose(library);
    const Bytes file = MakeImageFile(Depth::Rgb24, 2000, 1500);
    // A baseline taken before coding, since other tests may already have made mappings.
    const std::size_t madeBefore = MappedCodingBlockCounts().made;
    for (const LONG scheme : {10, 20}) {
        CodecRun stream = Compress(file, scheme, 50);
        ASSERT_EQ(stream.result, IMGTK_OK);
        CodecRun decoded = Decompress(stream.block, 24);
        ASSERT_EQ(decoded.result, IMGTK_OK);
        GlobalFree(decoded.block);
        GlobalFree(stream.block);
    }
    // Optimised coding at both schemes, and the progressive stream's decoding.
    EXPECT_GE(MappedCodingBlockCounts().made - madeBefore, 3u);
    // No mapping remains live once both round trips have finished.
    EXPECT_EQ(MappedCodingBlockCounts().live, 0u);
}

TEST_F(CodecTest, TrailingBytesAfterTheStreamAreIgnored)
{
    CodecRun stream = Compress(MakeImageFile(Depth::Rgb24, 16, 16), 10, 50);
    const std::size_t length = stream.length;
    // Grows the block in place by 500 zeroed bytes. The handle must stay the same, since
    // stream.block is used afterwards.
    ASSERT_EQ(GlobalReAlloc(stream.block, length + 500, GMEM_MOVEABLE | GMEM_ZEROINIT), stream.block);
    // No length is passed here, and the block now holds 500 zero bytes after the end of the
    // stream.
    CodecRun decoded = Decompress(stream.block, 24);
    EXPECT_EQ(decoded.result, IMGTK_OK);
    GlobalFree(decoded.block);
    GlobalFree(stream.block);
}

class BmpSuiteBadFileTest : public LeakCheckedTestWithParam<std::filesystem::path> {};

TEST_P(BmpSuiteBadFileTest, RefusedOrHandledWithoutHarm)
{
    CodecRun run = Compress(ReadWholeFile(GetParam()), 10, 128);
    // Suite files may be refused or compressed. Only the pairing of result and block is required,
    // together with the leak and sanitizer checks.
    EXPECT_EQ(run.block == nullptr, run.result != IMGTK_OK);
    GlobalFree(run.block);
}

// Joins the suite's files listed under "b" and "q" into one parameter list.
std::vector<std::filesystem::path> BadAndQuestionableFiles()
{
    auto files = BmpSuiteFiles("b");
    const auto questionable = BmpSuiteFiles("q");
    files.insert(files.end(), questionable.begin(), questionable.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpSuiteBadFileTest, ::testing::ValuesIn(BadAndQuestionableFiles()),
                         [](const auto& info) { return TestNameOf(info.param); });

} // namespace

namespace {

// The rows a plain libjpeg decode gives, bottom-up with BMP padding, as the library
// lays them out.
Bytes DecodePlainly(const Bytes& stream, bool gray)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    // libjpeg's standard error manager, with no recovery set up, so this helper expects a
    // well-formed stream.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    // JCS_EXT_BGR is libjpeg-turbo's BGR output order, the byte order of 24-bit BMP pixels.
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // Width 37 gives 111 bytes at 24 bits, padded to 112, or 40 bytes for grey. The padding bytes
    // stay zero.
    const auto stride = static_cast<std::size_t>(DibRowStride(gray ? 8 : 24, cinfo.output_width));
    Bytes rows(stride * cinfo.output_height, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Scanline 0 goes to the last row of the buffer, so the result is bottom-up like a BMP.
        JSAMPROW row = rows.data() + (cinfo.output_height - 1 - cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rows;
}

struct SamplingCase {
    const char* name;
    Depth depth;
    LONG scheme;
};

class CodecDecodeTest : public LeakCheckedTestWithParam<SamplingCase> {};

// Rows land bottom-up in the file, padded, with exactly the pixels libjpeg decodes.
TEST_P(CodecDecodeTest, GivesThePixelsOfAPlainDecode)
{
    const bool gray = GetParam().depth == Depth::Gray8;
    // 37 × 45 is not a multiple of the 16-pixel blocks, so partial edge blocks are covered. Factor
    // 60 keeps real quantisation loss in play.
    CodecRun stream = Compress(MakeImageFile(GetParam().depth, 37, 45), GetParam().scheme, 60);
    ASSERT_EQ(stream.result, IMGTK_OK);
    // Resolution 0 keeps the stream's own depth, matching the plain decode's 24-bit or grey
    // output.
    CodecRun decoded = Decompress(stream.block, 0);
    ASSERT_EQ(decoded.result, IMGTK_OK);
    const Bytes expected = DecodePlainly(BytesOfBlock(stream.block), gray);
    const Bytes file = BytesOfBlock(decoded.block);
    // The pixel bits are the tail of the file, so everything before them is headers and any
    // palette.
    const std::size_t bits = file.size() - expected.size();
    EXPECT_EQ(ReadLE32(&file[kBfOffBits]), bits);
    // Byte-for-byte equality, padding included, against the plain libjpeg decode.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + static_cast<std::ptrdiff_t>(bits)));
    GlobalFree(decoded.block);
    GlobalFree(stream.block);
}

// One case per chroma sampling (4:4:4, 4:2:2, 4:2:0), plus a one-component grey stream.
INSTANTIATE_TEST_SUITE_P(Schemes, CodecDecodeTest,
                         ::testing::Values(SamplingCase{"Full", Depth::Rgb24, 10},
                                           SamplingCase{"Horizontal", Depth::Rgb24, 23},
                                           SamplingCase{"Both", Depth::Rgb24, 21},
                                           SamplingCase{"Gray", Depth::Gray8, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
