// kivo-preview's searches, sweeps and batches, judged from its JSON output and by
// running the settings it reports again on their own.
#include "bmp_builder.h"
#include "plot.h"
#include "preview_tool.h"
#include "schemes.h"

#include <QColor>
#include <QImage>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

using nlohmann::json;

// Holds what one in-process run of the tool leaves behind: its exit status and everything it wrote
// to standard output and standard error.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool inside the test process with string streams in place of the real ones, so each
// test reads the output as plain strings. It omits the terminal argument that the text-and-bar
// test passes explicitly.
Result RunTool(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunPreviewTool(args, out, err);
    return {status, out.str(), err.str()};
}

// Parses each line of the text as its own JSON document, so batch output comes back as one element
// per file. Empty text gives an empty vector, and a later `.at(0)` on it throws and fails the
// test.
std::vector<json> JsonLines(const std::string& text)
{
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line)); // throws, failing the test, on anything but JSON
    return lines;
}

// Path of a stored photograph from the test data, shared by the target, auto-scheme, out-of-reach
// and batch tests.
std::string Coffee()
{
    return TestDataFile("coffee.bmp").string();
}

// A 24-bit image given by a function of (x, y, channel).
std::string Image24(const std::string& name, int width, int height, int (*pixel)(int, int, int))
{
    return WriteTempFile(name, MakeBmpFile(Rgb24Spec(width, height, pixel))).string();
}

// A smooth image in which no channel wraps. Red runs from 0 to 234 over 40 columns, green from 0
// to 232 over 30 rows, and blue from 128 to 167.
std::string Gradient()
{
    return Image24("gradient.bmp", 40, 30, [](int x, int y, int c) {
        return c == 0 ? x * 6 : c == 1 ? y * 8 : 128 + x;
    });
}

// The `x * x` term makes neighbouring columns jump far apart once taken modulo 256, which gives
// fine detail across the whole 64 x 48 image.
std::string Texture()
{
    return Image24("texture.bmp", 64, 48, [](int x, int y, int c) { return ((x * x + 3 * y) * 7 + 40 * c) % 256; });
}

// The fixture adds one helper, which measures a single explicit setting through the tool's own
// command line.
class PreviewSearchTest : public IsolatedConfigTest {
protected:
    // The round trip of one explicit setting, as JSON.
    static json Measure(const std::string& image, LONG scheme, LONG qFactor, const std::string& colorRes)
    {
        // The helper uses `EXPECT_EQ` rather than `ASSERT_EQ` because gtest's `ASSERT_*` macros
        // only work in functions that return `void`. A failed run still fails the test, because
        // `.at(0)` throws on empty output.
        const Result result = RunTool({image, "--json", "--scheme", std::to_string(scheme), "--qfactor",
                                       std::to_string(qFactor), "--colorres", colorRes});
        EXPECT_EQ(result.status, 0) << result.err;
        return JsonLines(result.out).at(0).at("result");
    }
};

// One kind of target checked with one scheme. `option` is the command-line flag, and `colorRes` is
// passed to the tool as text.
struct TargetCase {
    const char* name;
    const char* option;
    LONG scheme;
    const char* colorRes;
};

// Whether a measured setting meets the target: size at most, quality at least.
bool Meets(const json& measured, const std::string& option, double value)
{
    if (option == "--target-size")
        return measured.at("compressed_size").get<double>() <= value;
    const json& quality = measured.at(option == "--target-ssim" ? "ssim" : "psnr_db");
    return quality.is_null() || quality.get<double>() >= value;
}

// The target is taken from the image's own round trip at a middle factor, so that it
// lies inside the scale; the search must meet it with a setting whose next better
// neighbour (a lower factor for a size, a higher one for a quality) misses it.
TEST_F(PreviewSearchTest, MeetsTargetsThatTheNextBetterSettingMisses)
{
    // Each target kind is tried with two schemes, and the colour-resolution strings "24", "8" and
    // "0" are all covered.
    const TargetCase cases[] = {
        {"size, scheme 10", "--target-size", 10, "24"}, {"size, scheme 20", "--target-size", 20, "8"},
        {"SSIM, scheme 21", "--target-ssim", 21, "24"}, {"SSIM, scheme 23, 256 colours", "--target-ssim", 23, "8"},
        {"PSNR, scheme 10", "--target-psnr", 10, "0"},  {"PSNR, scheme 20", "--target-psnr", 20, "24"}};
    // Every image meets every case, so 18 searches in all, each followed by standalone
    // measurements.
    for (const std::string& image : {Coffee(), Gradient(), Texture()})
        for (const TargetCase& c : cases) {
            SCOPED_TRACE(image + ": " + c.name);
            const std::string option = c.option;
            const QFactorRange range = QFactorRangeOf(c.scheme);
            // Integer midpoint of the factor range; for example, best 2 and worst 255 give 128.
            const json middle = Measure(image, c.scheme, (range.best + range.worst) / 2, c.colorRes);
            // The target lies just past the middle setting on the side the search cannot reach by
            // standing still. A size target is one byte below the middle's size, and a quality
            // target is slightly above the middle's SSIM or PSNR, so the middle factor itself
            // misses.
            const double value = option == "--target-size"   ? middle.at("compressed_size").get<double>() - 1
                                 : option == "--target-ssim" ? middle.at("ssim").get<double>() + 0.001
                                                             : middle.at("psnr_db").get<double>() + 0.05;
            // The value is written with six decimals so the tool parses a plain number. The test
            // later reads back the value the tool reports rather than reusing its local double.
            char text[32];
            std::snprintf(text, sizeof text, "%.6f", value);
            const Result result = RunTool(
                {image, "--json", option, text, "--scheme", std::to_string(c.scheme), "--colorres", c.colorRes});
            ASSERT_EQ(result.status, 0) << result.err;
            const json report = JsonLines(result.out).at(0);
            EXPECT_TRUE(report.at("target").at("met").get<bool>());
            const json& chosen = report.at("result");
            const LONG qFactor = chosen.at("settings").at("qfactor").get<LONG>();
            EXPECT_EQ(chosen.at("settings").at("scheme").get<LONG>(), c.scheme);
            const double target = report.at("target").at("value").get<double>();
            // The chosen setting is run again on its own. Its figures must match the search's
            // report exactly, so a search cannot report figures that belong to another setting.
            const json alone = Measure(image, c.scheme, qFactor, c.colorRes);
            EXPECT_EQ(chosen, alone) << "the figures of the chosen setting's own round trip";
            EXPECT_TRUE(Meets(alone, option, target)) << qFactor;
            // The neighbour one step toward what the search would prefer if it met the target: a
            // larger stream for a size target, a higher factor for a quality target. It must miss,
            // which shows the chosen factor is the last one that meets the target.
            const LONG better = option == "--target-size" ? qFactor - 1 : qFactor + 1;
            // Skipped when the chosen factor sits at an end of the range. For example, a size
            // target met at `range.best` has no lower neighbour.
            if (better >= range.best && better <= range.worst) {
                EXPECT_FALSE(Meets(Measure(image, c.scheme, better, c.colorRes), option, target)) << better;
            }
        }
}

// With `--scheme auto`, the search must do at least as well as each single scheme that meets the
// target on its own. For a size target that means SSIM no lower, and for an SSIM target a stream
// no larger. Schemes whose own search misses the target are left out of the comparison.
TEST_F(PreviewSearchTest, AutoSchemeServesTheTargetBestOfAll)
{
    const std::string image = Coffee();
    for (const char* option : {"--target-size=12K", "--target-ssim=0.93"}) {
        SCOPED_TRACE(option);
        const Result automatic = RunTool({image, "--json", option, "--scheme", "auto", "--colorres", "24"});
        ASSERT_EQ(automatic.status, 0) << automatic.err;
        const json chosen = JsonLines(automatic.out).at(0).at("result");
        // The `--option=value` form is used here, so both option spellings are exercised across
        // the suite.
        for (LONG scheme : kSchemes) {
            const Result single =
                RunTool({image, "--json", option, "--scheme", std::to_string(scheme), "--colorres", "24"});
            const json one = JsonLines(single.out).at(0);
            if (!one.at("target").at("met").get<bool>())
                continue;
            if (std::string(option).find("size") != std::string::npos)
                EXPECT_GE(chosen.at("ssim").get<double>(), one.at("result").at("ssim").get<double>()) << scheme;
            else
                EXPECT_LE(chosen.at("compressed_size").get<long>(), one.at("result").at("compressed_size").get<long>())
                    << scheme;
        }
    }
}

// Targets that no factor can meet: a 10-byte stream, or 200 dB of PSNR. The tool must exit with
// status 5, write exactly one line to standard error naming the target and the closest factor, and
// still print its `Target:` line on standard output.
TEST_F(PreviewSearchTest, TargetOutOfReachNamesTheClosestSetting)
{
    struct Case {
        std::vector<std::string> args;
        LONG closestFactor;
    };
    // The closest factor is an end of the range: 255 for the smallest stream and 1 for the best
    // quality, including when auto picks the scheme.
    const Case cases[] = {{{"--target-size", "10", "--scheme", "21"}, 255},
                          {{"--target-psnr", "200", "--scheme", "20", "--colorres", "8"}, 1},
                          {{"--target-size", "10", "--scheme", "auto"}, 255}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {Coffee()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result text = RunTool(args);
        EXPECT_EQ(text.status, 5);
        EXPECT_NE(text.err.find("no setting meets " + c.args[0]), std::string::npos) << text.err;
        EXPECT_NE(text.err.find("qfactor " + std::to_string(c.closestFactor)), std::string::npos) << text.err;
        EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 1) << text.err;
        EXPECT_NE(text.out.find("Target: " + c.args[0]), std::string::npos) << text.out;
        // The same arguments run again with `--json`. The report must carry the same status, `met`
        // as false, and the same closest factor.
        args.push_back("--json");
        const json report = JsonLines(RunTool(args).out).at(0);
        EXPECT_EQ(report.at("status"), 5);
        EXPECT_FALSE(report.at("target").at("met").get<bool>());
        EXPECT_EQ(report.at("result").at("settings").at("qfactor"), c.closestFactor);
    }
}

// A 1-bit, two-colour 8 x 8 DIB is expected to be readable but refused by the compressor (status
// 3). The missing path gives status 2.
TEST_F(PreviewSearchTest, BatchWritesOneJsonLinePerFileInOrderAndExitsWithTheWorstStatus)
{
    DibSpec twoColours;
    twoColours.width = 8;
    twoColours.height = 8;
    twoColours.bitCount = 1;
    twoColours.paletteEntries = 2;
    const std::string files[] = {Coffee(), "/nonexistent/none.bmp", Gradient(),
                                 WriteTempFile("mono.bmp", MakeBmpFile(twoColours)).string(), Texture()};
    // Expected per-file statuses in command-line order. The run as a whole must end with the
    // highest of them, 3.
    const int statuses[] = {0, 2, 0, 3, 0};
    std::vector<std::string> args(std::begin(files), std::end(files));
    // `-j` comes last so that each pass can push its worker count and pop it again afterwards.
    args.insert(args.end(), {"--json", "--colorres", "24", "-j"});
    std::string previous;
    for (const char* jobs : {"1", "3"}) {
        args.push_back(jobs);
        const Result result = RunTool(args);
        args.pop_back();
        EXPECT_EQ(result.status, 3);
        const std::vector<json> lines = JsonLines(result.out);
        ASSERT_EQ(lines.size(), std::size(files));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(files[i]);
            const json& line = lines[i];
            EXPECT_EQ(line.at("file"), files[i]);
            EXPECT_EQ(line.at("status"), statuses[i]);
            // Every line, failed or not, reports the settings used: colour resolution 24 from the
            // command line, and scheme 10 and factor 128 as no scheme or factor is given.
            EXPECT_EQ(line.at("settings").at("colorres"), 24);
            EXPECT_EQ(line.at("settings").at("scheme"), 10);
            EXPECT_EQ(line.at("settings").at("qfactor"), 128);
            // A failed file gets a non-empty `error` field and no `result`, and the loop moves to
            // the next line.
            if (statuses[i] != 0) {
                EXPECT_FALSE(line.at("error").get<std::string>().empty());
                EXPECT_FALSE(line.contains("result"));
                continue;
            }
            EXPECT_FALSE(line.contains("error"));
            const json& result = line.at("result");
            // The percentage is integer division of sizes. For example, 1234 compressed against
            // 3640 original gives 123400 / 3640 = 33.
            EXPECT_GT(line.at("original_size").get<long>(), result.at("compressed_size").get<long>());
            EXPECT_EQ(result.at("percentage").get<long>(),
                      result.at("compressed_size").get<long>() * 100 / line.at("original_size").get<long>());
            EXPECT_GT(result.at("ssim").get<double>(), 0.0);
            EXPECT_LE(result.at("ssim").get<double>(), 1.0);
            // Each successful file is run again alone, and its `result` object must equal the one
            // from the batch.
            const json alone = JsonLines(RunTool({files[i], "--json", "--colorres", "24"}).out).at(0);
            EXPECT_EQ(result, alone.at("result")) << "the figures of the file on its own";
        }
        EXPECT_NE(result.err.find("none.bmp: Unable to Read Image File\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("mono.bmp: Unable to Compress Image.\n"), std::string::npos) << result.err;
        // The output with 3 workers must match the output with 1 worker byte for byte, so parallel
        // runs keep file order and figures.
        if (!previous.empty()) {
            EXPECT_EQ(result.out, previous) << "the same lines with any number of workers";
        }
        previous = result.out;
    }
}

// Runs the same two-file, two-worker job twice: once as if writing to a pipe and once to a
// terminal. The text blocks must not change between the two; only the progress bar on standard
// error may appear.
TEST_F(PreviewSearchTest, TextNamesEachFileAndTheBarShowsOnlyOnATerminal)
{
    const std::vector<std::string> args = {Gradient(), Texture(), "-j", "2"};
    for (const bool terminal : {false, true}) {
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunPreviewTool(args, out, err, terminal), 0) << err.str();
        const std::string text = out.str();
        // The first block starts at offset 0. Each later block follows a blank line and starts
        // with `File:` and then the original colour resolution.
        const auto first = text.find("File: " + args[0] + "\nOriginal Color Resolution: ");
        const auto second = text.find("\n\nFile: " + args[1] + "\nOriginal Color Resolution: ");
        EXPECT_EQ(first, 0u) << text;
        EXPECT_NE(second, std::string::npos) << text;
        if (!terminal) {
            EXPECT_EQ(err.str(), "");
            continue;
        }
        const std::string bar = err.str();
        EXPECT_NE(bar.find("] 0/2"), std::string::npos) << bar;
        EXPECT_NE(bar.find("] 2/2"), std::string::npos) << bar;
        // Wiped at the end, so the shell's prompt starts on a clean line.
        const auto lastReturn = bar.find_last_of('\r');
        ASSERT_EQ(lastReturn, bar.size() - 1) << bar;
        const auto wipe = bar.find_last_of('\r', lastReturn - 1);
        EXPECT_EQ(bar.find_first_not_of(' ', wipe + 1), lastReturn) << bar;
    }
}

TEST_F(PreviewSearchTest, SweepTableAndPlotHaveOneCurvePerScheme)
{
    const std::string image = Gradient();
    const Result sweep = RunTool({image, "--sweep", "--colorres", "24"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    // For every scheme, both ends of its factor range must appear as a table row: scheme, factor,
    // two integers, PSNR in dB, and SSIM with four decimals.
    for (LONG scheme : kSchemes)
        for (LONG qFactor : {QFactorRangeOf(scheme).best, QFactorRangeOf(scheme).worst}) {
            const std::regex row("\n *" + std::to_string(scheme) + " +" + std::to_string(qFactor) +
                                 " +[0-9]+ +[0-9]+ +[0-9.]+ dB +[01]\\.[0-9]{4}\n");
            EXPECT_TRUE(std::regex_search(sweep.out, row)) << scheme << " " << qFactor << "\n" << sweep.out;
        }

    const auto svgPath = ConfigFolder() / "sweep.svg";
    // Without a runtime folder Qt has a notice to give; standard error is the tool's alone.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    // Qt writes straight to the process's standard error, so that is what is watched.
    const auto watched = ConfigFolder() / "stderr.txt";
    // Flushing before swapping descriptors keeps earlier buffered error text out of the watched
    // file.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int watchedFile = open(watched.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now points at the file. The extra descriptor is closed, and `dup2` keeps the
    // file open through descriptor 2.
    dup2(watchedFile, STDERR_FILENO);
    close(watchedFile);
    const Result plotted = RunTool({image, "--plot", svgPath.string(), "--scheme", "21", "--qfactor", "40"});
    // Flushed again before restoring, so anything Qt buffered reaches the file and not the real
    // standard error.
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    if (runtime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    ASSERT_EQ(plotted.status, 0);
    // `plotted.err` is the tool's own stream, while the watched file catches whatever went to the
    // process's standard error directly. Both must be empty.
    EXPECT_EQ(plotted.err, "");
    EXPECT_TRUE(ReadWholeFile(watched).empty()) << "Qt's notices on standard error";
    const std::string svg(reinterpret_cast<const char*>(ReadWholeFile(svgPath).data()), ReadWholeFile(svgPath).size());
    // The generator puts each pen's stroke on a group around what it draws.
    const std::regex group("<g [^>]*stroke=\"(#[0-9a-f]{6})\"[^>]*>([^]*?)</g>");
    const std::regex polyline("<polyline [^>]*points=\"([^\"]*)\"");
    std::map<std::string, int> curves;
    for (auto g = std::sregex_iterator(svg.begin(), svg.end(), group); g != std::sregex_iterator(); ++g) {
        const std::string body = (*g)[2];
        if ((*g)[1] == "#000000")
            continue; // frame, ticks and marker
        for (auto it = std::sregex_iterator(body.begin(), body.end(), polyline); it != std::sregex_iterator(); ++it) {
            const std::string points = (*it)[1];
            // Each point is written as `x,y`, so 12 commas mean 12 points on every curve.
            EXPECT_EQ(std::count(points.begin(), points.end(), ','), 12) << points;
            ++curves[(*g)[1]];
        }
    }
    // There must be one colour per scheme, and each colour must carry exactly one polyline.
    ASSERT_EQ(curves.size(), kSchemes.size()) << svg;
    for (LONG scheme : kSchemes)
        EXPECT_EQ(curves[SchemeColor(scheme)], 1) << scheme;
    EXPECT_NE(svg.find("current: scheme 21, qfactor 40"), std::string::npos);

    // The PNG is plotted without a current setting. Each scheme's colour must appear in more than
    // 30 exact pixels, so every curve is drawn.
    const auto pngPath = ConfigFolder() / "sweep.png";
    ASSERT_EQ(RunTool({image, "--plot", pngPath.string()}).status, 0);
    const QImage png(QString::fromStdString(pngPath.string()));
    ASSERT_FALSE(png.isNull());
    for (LONG scheme : kSchemes) {
        const QRgb colour = QColor(SchemeColor(scheme)).rgb();
        int pixels = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                pixels += png.pixel(x, y) == colour;
        EXPECT_GT(pixels, 30) << scheme;
    }
    // A plot file that cannot be written gives exit status 4.
    EXPECT_EQ(RunTool({image, "--plot", "/nonexistent/dir/p.png"}).status, 4);
}

} // namespace
