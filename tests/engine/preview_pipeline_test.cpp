/*
 * Tests the preview pipeline's compress-then-decompress round trip against the scripted fake of
 * the imaging library, judging each path by what the fake recorded and by which global blocks are
 * still alive afterwards. Each test starts from the PipelineTest fixture: an isolated config
 * folder, a reset fake, a default settings record, and a decompressed result scripted as a small
 * 8-bit bitmap file. Parameterised suites cover the file header built for each header and palette
 * layout, images refused for too few colours, and every success or failure of either library call
 * in both codec forms. The remaining tests check where the settings come from and the quick
 * preview's single call.
 */
#include "bmp_builder.h"
#include "byte_order.h"
#include "fake_imgtk32.h"
#include "preview_pipeline.h"
#include "settings_store.h"

namespace {

// Every image is 5 by 3, so only the header size, bit depth, clrUsed and palette length vary
// between cases.
DibSpec Spec(std::uint32_t headerSize, std::uint16_t bits, std::uint32_t clrUsed, std::size_t palette)
{
    DibSpec spec;
    spec.headerSize = headerSize;
    spec.bitCount = bits;
    spec.clrUsed = clrUsed;
    spec.paletteEntries = palette;
    spec.width = 5;
    spec.height = 3;
    return spec;
}

class PipelineTest : public IsolatedConfigTest {
protected:
    void SetUp() override
    {
        IsolatedConfigTest::SetUp();
        // The tests compare FakeCalls counters with absolute numbers, so the fake is reset before
        // each test.
        ResetFakeCodec();
        SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
        // Resets the shared settings record, which is separate from m_settings, so a value stored
        // by one test cannot reach another.
        compressionSettings = CompressionSettings{};
        // Everything the fake decompresses is this 8-bit bitmap file unless a test scripts
        // something else.
        FakeScript().bmpFile = MakeBmpFile(PreviewSpec());
    }

    // Default-constructed, so the default scheme 10 and quality factor 128 checked below come from
    // here.
    CompressionSettings m_settings;

    // At 8 bits a 3-pixel row pads to 4 bytes, so the 2 rows take 8 bytes of pixels.
    static DibSpec PreviewSpec()
    {
        DibSpec spec;
        spec.bitCount = 8;
        spec.width = 3;
        spec.height = 2;
        spec.paletteEntries = 256;
        return spec;
    }
};

struct OffsetCase {
    const char* name;
    DibSpec spec;
    DWORD offBits;
};

class PipelineFileHeaderTest : public PipelineTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(PipelineFileHeaderTest, WrapsTheWholeBlockBehindAFileHeader)
{
    DibSpec spec = GetParam().spec;
    // The 7 bytes of slack count in the lengths checked below, because the whole block is wrapped
    // and not just the image the header describes.
    spec.extraBytes = 7; // slack at the end of the block travels too
    const Bytes dib = MakeDib(spec);
    HDIB original = BlockFromBytes(dib);
    LONG length = -1;
    HGLOBAL stream = CompressDib(original, m_settings, &length);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(length, 80);

    const auto& calls = FakeCalls();
    ASSERT_EQ(calls.compressCalls, 1);
    EXPECT_FALSE(calls.compressPackedDib);
    // The library gets a new block holding a 14-byte file header followed by the DIB, so its
    // handle must differ from the original's.
    EXPECT_NE(calls.compressInputHandle, original) << "the file is a copy";
    EXPECT_TRUE(calls.compressOutputsPreset);
    EXPECT_EQ(calls.compressLength, dib.size() + 14);
    EXPECT_EQ(calls.compressInputBlockSize, dib.size() + 14);
    const Bytes& file = calls.compressInput;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(ReadLE32(&file[2]), dib.size() + 14);
    // The file header's two reserved words sit at offset 6 and must be zero.
    EXPECT_EQ(ReadLE32(&file[6]), 0u);
    EXPECT_EQ(ReadLE32(&file[10]), GetParam().offBits);
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
    EXPECT_EQ(calls.scheme, 10);
    EXPECT_EQ(calls.qFactor, 128);
    EXPECT_EQ(BytesOfBlock(original), dib) << "the original is left as it was";
    GlobalFree(stream);
    GlobalFree(original);
}

// As a packed DIB the original goes to the library as it is, even while it is locked
// elsewhere (a search reads it on another thread meanwhile).
TEST_P(PipelineFileHeaderTest, PackedDibGoesAsItIs)
{
    DibSpec spec = GetParam().spec;
    spec.extraBytes = 7;
    const Bytes dib = MakeDib(spec);
    HDIB original = BlockFromBytes(dib);
    // Keeps the original locked for the whole call, so the packed-DIB path must work on a block
    // that is already locked elsewhere.
    ASSERT_NE(GlobalLock(original), nullptr);
    LONG length = -1;
    HGLOBAL stream = CompressDib(original, m_settings, &length, CodecForm::PackedDib);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(length, 80);
    const auto& calls = FakeCalls();
    ASSERT_EQ(calls.compressCalls, 1);
    EXPECT_TRUE(calls.compressPackedDib);
    EXPECT_EQ(calls.compressInputHandle, original);
    // Without a file header the length is the block's own size, slack included.
    EXPECT_EQ(calls.compressLength, dib.size());
    EXPECT_EQ(calls.compressInput, dib);
    GlobalUnlock(original);
    EXPECT_EQ(BytesOfBlock(original), dib);
    GlobalFree(stream);
    GlobalFree(original);
}

// Each offBits is 14 plus the header plus the colour table. Rgb24: 14+40 = 54. Pal8: 14+40+256*4 =
// 1078. Core8 uses 3-byte entries: 14+12+768 = 794. Pal4: 14+40+16*4 = 118. Pal8Used16 takes its
// table size from clrUsed, not from the bit depth: 14+40+16*4 = 118.
INSTANTIATE_TEST_SUITE_P(Offsets, PipelineFileHeaderTest,
                         ::testing::Values(OffsetCase{"Rgb24", Spec(40, 24, 0, 0), 54},
                                           OffsetCase{"Pal8", Spec(40, 8, 0, 256), 1078},
                                           OffsetCase{"Core8", Spec(12, 8, 0, 256), 794},
                                           OffsetCase{"Pal4", Spec(40, 4, 0, 16), 118},
                                           OffsetCase{"Pal8Used16", Spec(40, 8, 16, 16), 14 + 40 + 64}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    DibSpec spec;
};

class PipelineRefusesTest : public PipelineTest, public ::testing::WithParamInterface<RefusedCase> {};

// None of these cases reaches 16 colours (2, 12, 15 and 2), while Pal4 and Pal8Used16 above have
// exactly 16 and are compressed.
TEST_P(PipelineRefusesTest, FewColoursNeverReachTheLibrary)
{
    HDIB original = BlockFromBytes(MakeDib(GetParam().spec));
    LONG length = -1;
    EXPECT_EQ(RoundTripDib(original, m_settings, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(FakeCalls().compressCalls, 0);
    GlobalFree(original);
}

INSTANTIATE_TEST_SUITE_P(Colours, PipelineRefusesTest,
                         ::testing::Values(RefusedCase{"Pal1", Spec(40, 1, 0, 2)},
                                           RefusedCase{"Pal4Used12", Spec(40, 4, 12, 12)},
                                           RefusedCase{"Pal8Used15", Spec(40, 8, 15, 15)},
                                           RefusedCase{"Core1", Spec(12, 1, 0, 2)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three ways to get nothing: compression switched off, a null handle, and a block that cannot be
// locked. None of them may call the compressor, and the length is always set to 0, never left at
// -1.
TEST_F(PipelineTest, OffOrMissingImagesGiveNothingAndLengthZero)
{
    HDIB original = BlockFromBytes(MakeDib(Spec(40, 24, 0, 0)));
    m_settings.compressionOn = 0;
    LONG length = -1;
    EXPECT_EQ(RoundTripDib(original, m_settings, &length), nullptr);
    EXPECT_EQ(length, 0);
    m_settings.compressionOn = 1;
    length = -1;
    EXPECT_EQ(RoundTripDib(nullptr, m_settings, &length), nullptr);
    EXPECT_EQ(length, 0);
    // A zero-byte moveable block comes back from GlobalAlloc already discarded, so GlobalLock on
    // it gives null.
    HDIB empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_EQ(RoundTripDib(empty, m_settings, &length), nullptr) << "a block that cannot be locked";
    EXPECT_EQ(RoundTripDib(empty, m_settings, &length, {}, CodecForm::PackedDib), nullptr);
    EXPECT_EQ(FakeCalls().compressCalls, 0);
    GlobalFree(empty);
    GlobalFree(original);
}

// Besides the script, each case gives the expected outcome: whether a preview comes back, the out
// length, and how many decompress calls are made.
struct OutcomeCase {
    const char* name;
    FakeCodecScript script; // bmpFile filled in by the test when empty
    bool preview;
    LONG length;
    int decompressCalls;
};

FakeCodecScript Script(LONG compressResult, bool compressBlock, LONG decompressResult, bool decompressBlock)
{
    FakeCodecScript script;
    script.compressResult = compressResult;
    script.compressGivesBlock = compressBlock;
    script.decompressResult = decompressResult;
    script.decompressGivesBlock = decompressBlock;
    return script;
}

FakeCodecScript WithBmp(FakeCodecScript script, std::size_t blockSize, DWORD length)
{
    script.bmpBlockSize = blockSize;
    script.bmpLength = length;
    return script;
}

// 101 is one byte more than the default streamBlockSize of 100, so the reported stream length runs
// past its block.
FakeCodecScript StreamLongerThanBlock()
{
    FakeCodecScript script;
    script.streamLength = 101;
    return script;
}

class PipelineOutcomeTest : public PipelineTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Whatever happens, the out length follows the table and no block but the preview lives.
TEST_P(PipelineOutcomeTest, LengthAndBlocksOnEveryPath)
{
    const auto& c = GetParam();
    // The table's scripts leave bmpFile empty, so the fixture's preview file is saved before the
    // script is replaced and then put back.
    const Bytes bmp = FakeScript().bmpFile;
    FakeScript() = c.script;
    if (FakeScript().bmpFile.empty())
        FakeScript().bmpFile = bmp;
    const Bytes dib = MakeDib(Spec(40, 24, 0, 0));
    for (const CodecForm form : {CodecForm::BitmapFile, CodecForm::PackedDib}) {
        const bool packed = form == CodecForm::PackedDib;
        SCOPED_TRACE(packed ? "packed DIB" : "bitmap file");
        // Each form is checked on fresh counters, because both forms run inside one test.
        FakeCalls() = FakeCodecCalls{};
        HDIB original = BlockFromBytes(dib);
        // Only the preview, if there is one, may outlive the call. Stream blocks, header-stripped
        // copies and failed outputs must all be freed on every path.
        const std::size_t blocksBefore = GlobalLiveBlockCount();
        LONG length = -1;
        std::vector<LONG> heard; // rows told to the observer, packed DIBs only
        HDIB preview = RoundTripDib(original, m_settings, &length, {}, form,
                                    [&](const BYTE*, std::size_t, LONG rows) { heard.push_back(rows); });
        EXPECT_EQ(preview != nullptr, c.preview);
        // Only the packed-DIB form is given the observer. When it has heard anything, its last
        // report is -1 exactly when the image was given up.
        if (packed && !heard.empty()) {
            EXPECT_EQ(heard.back() == -1, preview == nullptr) << "an image given up is announced as such";
        }
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(FakeCalls().decompressCalls, c.decompressCalls);
        if (c.decompressCalls) {
            EXPECT_EQ(FakeCalls().decompressPackedDib, packed);
            EXPECT_EQ(FakeCalls().rowsListener, packed);
        }
        EXPECT_EQ(GlobalLiveBlockCount(), blocksBefore + (preview ? 1 : 0));
        EXPECT_EQ(BytesOfBlock(original), dib) << "the original is as it was";
        GlobalFree(preview);
        GlobalFree(original);
    }
}

// The length is the stream length, 80, whenever compression succeeded, even if decompression then
// fails. A failed or unusable compression gives length 0 and no decompress call. The three
// Decompressed size cases give a length under the 14-byte file header, a length beyond a 100-byte
// block, and a length of 20 in an empty block. DecompressedNotADib is 54 zero bytes, a file header
// and a 40-byte header that are all zero.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PipelineOutcomeTest,
    ::testing::Values(
        OutcomeCase{"BothSucceed", Script(0, true, 0, true), true, 80, 1},
        OutcomeCase{"CompressFailsWithBlock", Script(-3, true, 0, true), false, 0, 0},
        OutcomeCase{"CompressFailsWithoutBlock", Script(-3, false, 0, true), false, 0, 0},
        OutcomeCase{"CompressSucceedsWithoutBlock", Script(0, false, 0, true), false, 0, 0},
        OutcomeCase{"StreamLengthBeyondItsBlock", StreamLongerThanBlock(), false, 0, 0},
        OutcomeCase{"DecompressFailsWithBlock", Script(0, true, -14, true), false, 80, 1},
        OutcomeCase{"DecompressFailsWithoutBlock", Script(0, true, -14, false), false, 80, 1},
        OutcomeCase{"DecompressSucceedsWithoutBlock", Script(0, true, 0, false), false, 80, 1},
        OutcomeCase{"DecompressedShorterThanFileHeader", WithBmp(Script(0, true, 0, true), 0, 13), false, 80, 1},
        OutcomeCase{"DecompressedLengthBeyondBlock", WithBmp(Script(0, true, 0, true), 100, 101), false, 80, 1},
        OutcomeCase{"DecompressedBlockEmpty", WithBmp(Script(0, true, 0, true), 0, 20), false, 80, 1},
        OutcomeCase{"DecompressedNotADib",
                    [] {
                        FakeCodecScript script;
                        script.bmpFile = Bytes(14 + 40, 0);
                        return script;
                    }(),
                    false, 80, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The bitmap file is stripped of its file header in its own block; the packed DIB is
// taken as the library gives it.
TEST_F(PipelineTest, DecompressGetsTheStreamBlockSizeAndGivesThePackedDib)
{
    // The stream block is larger than the stream, which shows which of the two sizes the
    // decompressor is given.
    FakeScript().streamBlockSize = 300;
    FakeScript().streamLength = 120;
    const Bytes bmp = FakeScript().bmpFile;
    FakeScript().bmpBlockSize = bmp.size() + 50; // slack after the reported length
    m_settings.colorRes = 24;
    Bytes expected(bmp.begin() + 14, bmp.end());
    // The fixture's 3-by-2 8-bit file has a 4-byte row stride times 2 rows, giving a biSizeImage
    // of 8 and a biClrUsed of 256 for the full palette.
    WriteLE32(&expected[kBiClrUsed], 256); // completed by NormalizeDibHeader
    WriteLE32(&expected[kBiSizeImage], 8);
    for (const CodecForm form : {CodecForm::BitmapFile, CodecForm::PackedDib}) {
        const bool packed = form == CodecForm::PackedDib;
        SCOPED_TRACE(packed ? "packed DIB" : "bitmap file");
        HDIB original = BlockFromBytes(MakeDib(Spec(40, 24, 0, 0)));
        LONG length = 0;
        HDIB preview = RoundTripDib(original, m_settings, &length, {}, form);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(length, 120);
        EXPECT_EQ(FakeCalls().decompressLength, 300u) << "the block's size, not the stream's length";
        EXPECT_EQ(FakeCalls().colorRes, 24);
        EXPECT_TRUE(FakeCalls().decompressOutputPreset);
        // No new block is allocated for the result. The bitmap-file form keeps the library's block
        // at its full size, and the fake's packed-DIB block is 14 bytes shorter.
        EXPECT_EQ(GlobalSize(preview), bmp.size() + 50 - (packed ? 14 : 0)) << "the library's block, kept";
        const Bytes got = BytesOfBlock(preview);
        // Only the expected prefix is compared, because the block also carries the 50 bytes of
        // slack.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
        GlobalFree(preview);
        GlobalFree(original);
    }
}

// The quick preview is one library call on the original as it lies; what it gives is
// checked as a decompressed image is, and refusals never reach the library.
TEST_F(PipelineTest, QuickPreviewIsOneCallOnTheOriginal)
{
    const Bytes dib = MakeDib(Spec(40, 24, 0, 0));
    HDIB original = BlockFromBytes(dib);
    // The settings fields are in the order qFactor, format, colorRes, compressionOn, as the checks
    // below show.
    m_settings = {30, 20, 24, 1};
    std::vector<LONG> heard;
    HDIB preview =
        QuickPreviewDib(original, m_settings, [&](const BYTE*, std::size_t, LONG rows) { heard.push_back(rows); });
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(FakeCalls().previewCalls, 1);
    EXPECT_EQ(FakeCalls().compressCalls, 0);
    EXPECT_EQ(FakeCalls().compressInputHandle, original);
    EXPECT_EQ(FakeCalls().compressLength, dib.size());
    EXPECT_EQ(FakeCalls().scheme, 20);
    EXPECT_EQ(FakeCalls().qFactor, 30);
    EXPECT_EQ(FakeCalls().colorRes, 24);
    EXPECT_EQ(heard, std::vector<LONG>{1});
    GlobalFree(preview);

    // An all-zero 54-byte result fails the same check a decompressed image must pass. The observer
    // then hears a final -1 after the earlier 1.
    FakeScript().bmpFile = Bytes(14 + 40, 0); // no DIB
    heard.clear();
    EXPECT_EQ(
        QuickPreviewDib(original, m_settings, [&](const BYTE*, std::size_t, LONG rows) { heard.push_back(rows); }),
        nullptr);
    EXPECT_EQ(heard, (std::vector<LONG>{1, -1}));
    // With compression off, previewCalls stays at 2, so a refusal never reaches the library.
    m_settings.compressionOn = 0;
    EXPECT_EQ(QuickPreviewDib(original, m_settings), nullptr);
    EXPECT_EQ(FakeCalls().previewCalls, 2);
    EXPECT_EQ(BytesOfBlock(original), dib);
    GlobalFree(original);
}

TEST_F(PipelineTest, RoundTripTakesItsSettingsAndLeavesTheRecordAlone)
{
    // The record has compression off while the settings passed in have it on. A preview coming
    // back shows that only the passed settings are used.
    compressionSettings = {40, 21, 0, 0};
    m_settings = {77, 23, 24, 1};
    HDIB original = BlockFromBytes(MakeDib(Spec(40, 24, 0, 0)));
    LONG length = 0;
    HDIB preview = RoundTripDib(original, m_settings, &length);
    ASSERT_NE(preview, nullptr) << "compression is on in the settings given, off in the record";
    EXPECT_EQ(FakeCalls().scheme, 23);
    EXPECT_EQ(FakeCalls().qFactor, 77);
    EXPECT_EQ(FakeCalls().colorRes, 24);
    const CompressionSettings record = compressionSettings;
    EXPECT_EQ(record.qFactor, 40);
    EXPECT_EQ(record.format, 21);
    EXPECT_EQ(record.colorRes, 0);
    EXPECT_EQ(record.compressionOn, 0);
    GlobalFree(preview);
    GlobalFree(original);
}

TEST_F(PipelineTest, EveryPreviewReloadsTheStoredSettings)
{
    HDIB original = BlockFromBytes(MakeDib(Spec(40, 24, 0, 0)));
    LONG length = 0;
    // The first load stores the defaults, scheme 10 and colour resolution 8. The later
    // WriteProgramInt values are picked up without any reset, so each call reads the stored
    // settings again.
    GlobalFree(MakePreviewDib(original, &length));
    EXPECT_EQ(FakeCalls().scheme, 10) << "defaults written on the first load";
    EXPECT_EQ(FakeCalls().colorRes, 8);
    WriteProgramInt("Format", 21);
    WriteProgramInt("QFactor", 40);
    WriteProgramInt("ColorRes", 0);
    GlobalFree(MakePreviewDib(original, &length));
    EXPECT_EQ(FakeCalls().scheme, 21);
    EXPECT_EQ(FakeCalls().qFactor, 40);
    EXPECT_EQ(FakeCalls().colorRes, 0);
    // With the stored switch set to 0, no preview is made and the out length is 0.
    WriteProgramInt("Compression On", 0);
    EXPECT_EQ(MakePreviewDib(original, &length), nullptr);
    EXPECT_EQ(length, 0);
    GlobalFree(original);
}

} // namespace
