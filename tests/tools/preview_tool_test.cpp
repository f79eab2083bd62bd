/*
 * Tests the preview tool by running it in-process and reading its printed fields, exit statuses
 * and error lines. The fixture's `Run` captures both streams, `Image` writes a 24-bit gradient to
 * a temporary BMP, and `Field` picks the value out of a `Label: value` line. Around them, the
 * tests check the printed figures and their order, that command-line options never reach the
 * settings store or the process-wide settings record, that the written stream decodes through the
 * library into the written preview, and that each kind of bad input or refused setting gets its
 * status and a single error line.
 */
#include "bmp_builder.h"
#include "byte_order.h"
#include "compression_settings.h"
#include "dib_file.h"
#include "imgtk32.h"
#include "preview_tool.h"
#include "scoped_handle.h"
#include "settings_store.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// The exit status and the captured text of one run.
struct Result {
    int status;
    std::string out;
    std::string err;
};

class PreviewToolTest : public IsolatedConfigTest {
protected:
    // Runs the tool with string streams in place of the process's streams, so tests compare output
    // as strings.
    Result Run(std::vector<std::string> args)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunPreviewTool(args, out, err);
        return {status, out.str(), err.str()};
    }

    // A 24-bit gradient, 40 x 30 unless asked otherwise.
    static std::string Image(int width = 40, int height = 30)
    {
        // Masking with `& 0xFF` wraps channels that outgrow a byte at larger sizes; for example,
        // `x * 6` at x = 50 is 300, which becomes 44.
        const DibSpec spec = Rgb24Spec(width, height, [](int x, int y, int c) {
            const int channels[] = {x * 6, y * 8, 128 + x};
            return channels[c] & 0xFF;
        });
        return WriteTempFile("tool.bmp", MakeBmpFile(spec)).string();
    }

    // Returns the text after the first `label: ` up to the end of its line, or `nullopt` if the
    // label is absent. `Compressed Size: ` does not match the percentage line, whose label is
    // followed by ` (`. A last line without a newline yields the rest of the text.
    static std::optional<std::string> Field(const std::string& out, const std::string& label)
    {
        const auto at = out.find(label + ": ");
        if (at == std::string::npos)
            return std::nullopt;
        const auto start = at + label.size() + 2;
        return out.substr(start, out.find('\n', start) - start);
    }
};

TEST_F(PreviewToolTest, PrintsTheImageInformationAndPsnr)
{
    const std::string image = Image();
    const Result result = Run({image, "--colorres", "24"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Field(result.out, "Original Color Resolution"), "16777216");
    // The stride for 24 bits at width 40 is 120 bytes, so the expected original size is 40 + 120 *
    // 30 = 3640.
    EXPECT_EQ(Field(result.out, "Original Size"), std::to_string(40 + DibRowStride(24, 40) * 30));
    const long compressed = std::stol(Field(result.out, "Compressed Size").value_or("0"));
    EXPECT_GT(compressed, 0);
    const long original = 40 + static_cast<long>(DibRowStride(24, 40)) * 30;
    EXPECT_EQ(Field(result.out, "Compressed Size (Percentage)"),
              std::to_string(static_cast<long>(static_cast<double>(compressed) / original * 100.0)));
    const std::string psnr = Field(result.out, "PSNR").value_or("");
    EXPECT_GT(std::stod(psnr), 30.0);
    EXPECT_EQ(psnr.substr(psnr.size() - 3), " dB");
    const std::string lines[] = {"Original Color Resolution", "Original Size", "Compressed Size",
                                 "Compressed Size (Percentage)", "PSNR"};
    // Each label is searched for after the previous match, so the fields must appear in this
    // order.
    std::size_t previous = 0;
    for (const std::string& line : lines) {
        const auto at = result.out.find(line + ":", previous);
        ASSERT_NE(at, std::string::npos) << line;
        previous = at + 1;
    }
}

TEST_F(PreviewToolTest, OptionsOverrideForOneRunAndAreNeverWritten)
{
    const std::string image = Image();
    const Result stored = Run({image});
    ASSERT_EQ(stored.status, 0);
    // Both override spellings, separate value and `=value`, are used. The best setting (factor 2)
    // must give a larger stream than the worst (factor 255).
    const Result best = Run({image, "--scheme", "10", "--qfactor", "2", "--colorres", "24"});
    const Result worst = Run({image, "--scheme=21", "--qfactor=255", "--colorres", "24"});
    ASSERT_EQ(best.status, 0);
    ASSERT_EQ(worst.status, 0);
    EXPECT_GT(std::stol(*Field(best.out, "Compressed Size")), std::stol(*Field(worst.out, "Compressed Size")));
    // After the runs, the store still holds scheme 10, factor 128 and colour resolution 8, even
    // though the runs used 24.
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    EXPECT_EQ(GetProgramInt("Format", 0), 10);
    EXPECT_EQ(GetProgramInt("QFactor", 0), 128);
    EXPECT_EQ(GetProgramInt("ColorRes", 0), 8);
    // A run with no options prints exactly what it printed before the overrides.
    EXPECT_EQ(Run({image}).out, stored.out) << "the stored settings are as before";
}

// The preview file is what the imaging library makes of the stream file, byte for byte,
// at both colour resolutions, also where it comes from the quick preview (progressive);
// written while it is decoded, in batches of rows (150 rows here), it must come out whole.
TEST_F(PreviewToolTest, WritesThePreviewAndTheStream)
{
    // With 150 rows, the preview is written while it is decoded, in batches of rows, and must
    // still come out whole.
    const std::string image = Image(70, 150);
    const auto preview = (ConfigFolder() / "preview.bmp").string();
    const auto jpeg = (ConfigFolder() / "out.jpg").string();
    for (const auto& [scheme, colorRes] :
         {std::pair{"10", "24"}, std::pair{"10", "8"}, std::pair{"20", "24"}, std::pair{"20", "8"}}) {
        SCOPED_TRACE(std::string("scheme ") + scheme + ", colour resolution " + colorRes);
        const Result result = Run(
            {image, "--scheme", scheme, "--qfactor", "40", "--colorres", colorRes, "--out", preview, "--jpeg", jpeg});
        ASSERT_EQ(result.status, 0) << result.err;
        const Bytes stream = ReadWholeFile(jpeg);
        ASSERT_GE(stream.size(), 4u);
        // A JPEG stream starts with the start-of-image marker `FF D8`.
        EXPECT_EQ(stream[0], 0xFF);
        EXPECT_EQ(stream[1], 0xD8);
        // The printed compressed size is the byte length of the written stream.
        EXPECT_EQ(std::to_string(stream.size()), Field(result.out, "Compressed Size"));
        const ScopedBlock streamBlock(BlockFromBytes(stream));
        HGLOBAL decoded = nullptr;
        DWORD length = 0;
        // The stream is decoded by the library at the same colour resolution, and the preview file
        // must equal that decoded block byte for byte.
        ASSERT_EQ(CodecDecompress(streamBlock.Get(), static_cast<DWORD>(stream.size()), &decoded, &length,
                                  std::stol(colorRes)),
                  IMGTK_OK);
        const ScopedBlock decodedBlock(decoded);
        EXPECT_EQ(ReadWholeFile(preview), BytesOfBlock(decoded));
    }
}

TEST_F(PreviewToolTest, LeavesTheProcessWideSettingsRecordAlone)
{
    // The global record is set to values unlike the command line's, so any write from the run
    // would show up in the checks below.
    compressionSettings = {40, 21, 0, 0};
    const Result result = Run({Image(), "--scheme", "10", "--qfactor", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(compressionSettings.qFactor, 40);
    EXPECT_EQ(compressionSettings.format, 21);
    EXPECT_EQ(compressionSettings.colorRes, 0);
    EXPECT_EQ(compressionSettings.compressionOn, 0);
    // Reset afterwards so later tests start from a default-constructed record.
    compressionSettings = CompressionSettings{};
}

TEST_F(PreviewToolTest, HelpAndVersionGoToStandardOutput)
{
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    // Help and version must exit 0 and write only to standard output. Help wins even when an image
    // path is given, and the version line is the tool's name followed by `KIVO_VERSION`.
    const Case cases[] = {{{"--help"}, "Usage: kivo-preview"},
                          {{"photo.bmp", "--help"}, "--qfactor"},
                          {{"--help"}, "Exit status:"},
                          {{"--help"}, "--target-size"},
                          {{"--help"}, "5 no setting meets the target"},
                          {{"--version"}, "kivo-preview " KIVO_VERSION "\n"}};
    for (const Case& c : cases) {
        const Result result = Run(c.args);
        EXPECT_EQ(result.status, 0) << c.args[0];
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        EXPECT_TRUE(result.err.empty()) << result.err;
    }
}

struct FailureCase {
    const char* name;
    std::vector<std::string> extraArgs;
    int status;
    const char* message;
};

// Reuses `PreviewToolTest` for `Run` and `Image`, and takes one failure case per instantiation.
class PreviewToolFailureTest : public PreviewToolTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PreviewToolFailureTest, ReportsAndExitsWithItsStatus)
{
    std::vector<std::string> args = GetParam().extraArgs;
    // `IMAGE` is a placeholder replaced by a freshly written gradient, because the file can only
    // be made once the test is running.
    for (std::string& arg : args)
        if (arg == "IMAGE")
            arg = Image();
    const Result result = Run(args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    // Every failure must produce exactly one line on standard error.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;
}

// Statuses as these cases use them: 1 for bad arguments, 2 for an unreadable image, 3 for a
// setting the library refuses, and 4 for an output that cannot be written. The lambda names each
// instance after its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Failures, PreviewToolFailureTest,
    ::testing::Values(
        FailureCase{"NoImage", {}, 1, "FILE is required"},
        FailureCase{"TwoImagesOnePreview", {"IMAGE", "IMAGE", "--out", "p.bmp"}, 1, "--out takes one FILE"},
        FailureCase{"TwoImagesOnePlot", {"IMAGE", "IMAGE", "--plot", "p.svg"}, 1, "--plot takes one FILE"},
        FailureCase{"UnknownOption", {"IMAGE", "--fast"}, 1, "not expected: --fast"},
        FailureCase{"NotANumber", {"IMAGE", "--qfactor", "high"}, 1, "--qfactor = high"},
        FailureCase{"TooLargeANumber", {"IMAGE", "--qfactor=99999999999"}, 1, "--qfactor"},
        FailureCase{"MissingValue", {"IMAGE", "--scheme"}, 1, "--scheme"},
        FailureCase{"Unreadable", {"/nonexistent.bmp"}, 2, "Unable to Read Image File"},
        FailureCase{"UnknownScheme", {"IMAGE", "--scheme", "99"}, 1, "unknown scheme 99"},
        FailureCase{"SchemeNotANumber", {"IMAGE", "--scheme=best"}, 1, "unknown scheme best"},
        FailureCase{"AutoSchemeWithoutTarget", {"IMAGE", "--scheme", "auto"}, 1, "needs a target"},
        FailureCase{"NegativeSize", {"IMAGE", "--target-size", "-5"}, 1, "--target-size"},
        FailureCase{"SizeWithUnknownUnit", {"IMAGE", "--target-size", "20G"}, 1, "--target-size"},
        FailureCase{"ZeroSize", {"IMAGE", "--target-size=0K"}, 1, "--target-size"},
        FailureCase{"SsimAboveOne", {"IMAGE", "--target-ssim", "1.5"}, 1, "--target-ssim"},
        FailureCase{"SsimBelowZero", {"IMAGE", "--target-ssim=-0.1"}, 1, "--target-ssim"},
        FailureCase{"NegativePsnr", {"IMAGE", "--target-psnr=-3"}, 1, "--target-psnr"},
        FailureCase{"TwoTargets", {"IMAGE", "--target-psnr", "30", "--target-ssim", "0.9"}, 1, "excludes"},
        FailureCase{"TargetAndFactor", {"IMAGE", "--target-size", "5K", "--qfactor", "9"}, 1, "excludes"},
        FailureCase{"NoWorkers", {"IMAGE", "-j", "0"}, 1, "--jobs"},
        FailureCase{"PlotOfUnknownKind", {"IMAGE", "--plot", "p.gif"}, 1, "neither .svg nor .png"},
        FailureCase{"FactorTheLibraryRefuses", {"IMAGE", "--qfactor", "300"}, 3, "Unable to Compress Image."},
        FailureCase{"UnwritableOutput", {"IMAGE", "--out", "/nonexistent/dir/p.bmp"}, 4, "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

// With compression switched off in the store, the run fails with status 3 and prints nothing on
// standard output.
TEST_F(PreviewToolTest, CompressionSwitchedOffInTheStore)
{
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    WriteProgramInt("Compression On", 0);
    const Result result = Run({Image()});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "Unable to Compress Image.\n");
    EXPECT_TRUE(result.out.empty());
}

TEST_F(PreviewToolTest, StoredSchemeTheLibraryRefuses)
{
    // Only the command line is checked; a stored code reaches the library unchanged.
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    // A stored scheme code of 99 fails with status 3 at the library, both for a plain run and for
    // a size search.
    WriteProgramInt("Format", 99);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--target-size", "5K"}}) {
        std::vector<std::string> args = {Image()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result result = Run(args);
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, "Unable to Compress Image.\n");
        EXPECT_TRUE(result.out.empty());
    }
}

} // namespace
