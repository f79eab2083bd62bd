#include "bmp_builder.h"
#include "image_trials.h"
#include "scoped_handle.h"

namespace {

// A 24-bit 48 x 40 image with detail everywhere, so that every setting leaves a mark.
Bytes Texture()
{
    return MakeDib(Rgb24Spec(48, 40, [](int x, int y, int c) { return ((x * x + 3 * y) * 7 + 40 * c) % 256; }));
}

void ExpectSameFigures(const std::optional<Measurement>& a, const std::optional<Measurement>& b)
{
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->compressedSize, b->compressedSize);
    EXPECT_EQ(a->psnr, b->psnr);
    EXPECT_EQ(a->ssim, b->ssim);
}

using ImageTrialsTest = LeakCheckedTest;

// Factors 2 and 3 of scheme 10 give the same stream, so the second takes the first's
// figures without a decompression; that must never carry figures over to a setting
// decompressed differently or compressed with another scheme.
TEST_F(ImageTrialsTest, FiguresAreAlwaysThoseOfTheSettingsOwnRoundTrip)
{
    struct Case {
        const char* name;
        CompressionSettings before;
        CompressionSettings after;
    };
    const Case cases[] = {
        {"same stream, same colours", {2, 10, 24, 1}, {3, 10, 24, 1}},
        {"same stream, 256 colours after full colour", {2, 10, 24, 1}, {3, 10, 8, 1}},
        {"same stream, full colour after 256 colours", {2, 10, 8, 1}, {3, 10, 24, 1}},
        {"another scheme at the same factor", {60, 10, 24, 1}, {60, 21, 24, 1}},
        {"a factor of its own", {60, 10, 24, 1}, {200, 10, 24, 1}},
    };
    const ScopedBlock original(BlockFromBytes(Texture()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alone, the SSIM is worked out on its own; in a series, against the kept original.
        ImageTrials fresh(original.Get(), ImageTrials::Comparisons::One);
        const auto alone = fresh.Measure(c.after, kAllMetrics);
        ImageTrials trials(original.Get(), ImageTrials::Comparisons::Many);
        ASSERT_TRUE(trials.Measure(c.before, kAllMetrics));
        ExpectSameFigures(trials.Measure(c.after, kAllMetrics), alone);
        ExpectSameFigures(trials.Measure(c.after, kAllMetrics), alone); // and again, from what it keeps
    }
}

// The library is handed the original where it lies, or a copy while the SSIM's reference
// is still being built from it; either way the caller's block ends as it began.
TEST_F(ImageTrialsTest, TheOriginalEndsAsItBegan)
{
    const Bytes texture = Texture();
    for (const auto expected : {ImageTrials::Comparisons::One, ImageTrials::Comparisons::Many}) {
        const ScopedBlock original(BlockFromBytes(texture));
        {
            ImageTrials trials(original.Get(), expected);
            ASSERT_TRUE(trials.StreamSize({40, 21, 24, 1}));
            ASSERT_TRUE(trials.Measure({90, 10, 24, 1}, kAllMetrics));
            ASSERT_TRUE(trials.Measure({200, 23, 8, 1}, kAllMetrics));
        }
        EXPECT_EQ(BytesOfBlock(original.Get()), texture);
    }
}

TEST_F(ImageTrialsTest, KeptStreamsAndPreviewsFinishWithTheSameFigures)
{
    const ScopedBlock original(BlockFromBytes(Texture()));
    const CompressionSettings settings{90, 23, 8, 1};
    ImageTrials reference(original.Get());
    const auto roundTrip = reference.Measure(settings, kAllMetrics);

    ImageTrials bySize(original.Get());
    ScopedBlock stream;
    ASSERT_EQ(bySize.StreamSize(settings, &stream), roundTrip->compressedSize);
    ASSERT_TRUE(stream);
    ExpectSameFigures(bySize.CompleteFromStream(settings, stream.Get(), kAllMetrics), roundTrip);

    ImageTrials byQuality(original.Get());
    ScopedBlock preview;
    const auto psnrOnly = byQuality.Measure(settings, kPsnr, &preview);
    ASSERT_TRUE(psnrOnly && preview);
    EXPECT_FALSE(psnrOnly->ssim);
    ExpectSameFigures(byQuality.Complete(settings, preview.Get(), kAllMetrics), roundTrip);
}

TEST_F(ImageTrialsTest, ASettingThatFailsStaysFailed)
{
    const ScopedBlock original(BlockFromBytes(Texture()));
    ImageTrials trials(original.Get());
    struct Case {
        const char* name;
        CompressionSettings settings;
        bool compresses;
    };
    const Case cases[] = {{"unknown scheme", {128, 99, 8, 1}, false},
                          {"factor out of range", {300, 10, 8, 1}, false},
                          {"compression off", {128, 10, 8, 0}, false},
                          {"unknown colour resolution", {128, 10, 12, 1}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trials.StreamSize(c.settings).has_value(), c.compresses);
        EXPECT_FALSE(trials.Measure(c.settings, kAllMetrics));
        EXPECT_FALSE(trials.Measure(c.settings, kAllMetrics));
    }
}

} // namespace
