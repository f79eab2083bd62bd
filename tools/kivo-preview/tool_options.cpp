/*
 * Turns kivo-preview's argument list into an Options record or an exit status. ParseOptions
 * declares every option with CLI11 and parses. It then turns the raw --scheme text and whichever
 * target option was given into typed fields. Last it runs CheckCombinations for the rules that
 * involve several options at once. ParseByteSize is used twice: as the --target-size validator
 * during parsing, and afterwards to produce the byte count, so the second call cannot fail. Help,
 * version and errors are written to the streams passed in.
 */
#include "tool_options.h"

#include "schemes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include <CLI/CLI.hpp>

namespace {

const char* const kDescription =
    "Compresses Windows bitmaps with the stored compression settings, decompresses them at\n"
    "once and prints the Image Information numbers and the preview's PSNR and SSIM. Options\n"
    "override the stored settings for this run only; they are never written. A target\n"
    "option searches for the setting that meets it; --sweep and --plot show how size and\n"
    "quality trade off for every scheme.";

const char* const kExitStatus = "Exit status: 0 done, 1 bad arguments, 2 unreadable image, 3 compression failed,\n"
                                "4 an output file could not be written, 5 no setting meets the target. With several\n"
                                "files, the highest status met.";

// Only the copy of `text` is lowered, so `suffix` must be given in lower case; "plot.SVG" then
// matches ".svg".
bool EndsWith(std::string text, const std::string& suffix)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Checks that need more than one option at a time; an empty string when all is well.
std::string CheckCombinations(const Options& options, const std::string& scheme)
{
    // A non-empty --scheme that is not auto and left options.scheme unset failed the number parse
    // or IsKnownScheme in ParseOptions, so it is reported here with its raw text.
    if (!scheme.empty() && !options.autoScheme && !options.scheme)
        return "--scheme: unknown scheme " + scheme + " (10, 23, 21, 20 or auto)";
    // auto means searching every scheme, which only makes sense with something to search for.
    if (options.autoScheme && !options.target)
        return "--scheme auto needs a target (--target-size, --target-ssim or --target-psnr)";
    // Each output option names a single file, so with two or more inputs any non-empty path among
    // them is refused, and the first one found is reported.
    const bool several = options.inputs.size() > 1;
    for (const auto& [path, name] : {std::pair{options.previewPath, "--out"}, std::pair{options.jpegPath, "--jpeg"},
                                     std::pair{options.plotPath, "--plot"}})
        if (several && !path.empty())
            return std::string(name) + " takes one FILE, not " + std::to_string(options.inputs.size());
    // The plot format is chosen by extension, so only .svg and .png pass, in any case.
    if (!options.plotPath.empty() && !EndsWith(options.plotPath, ".svg") && !EndsWith(options.plotPath, ".png"))
        return "--plot: " + options.plotPath + " is neither .svg nor .png";
    return {};
}

// A check of a number's range whose message says what the option takes.
CLI::Validator Within(double low, double high, const std::string& what)
{
    // CLI11 treats an empty returned string as success and any other string as the error message.
    // from_chars must consume the whole text, so "0.5x" fails. The range is inclusive: Within(1,
    // 4096, ...) accepts both "1" and "4096".
    return CLI::Validator(
        [=](std::string& text) {
            double value = 0;
            const char* const end = text.data() + text.size();
            const auto [rest, error] = std::from_chars(text.data(), end, value);
            return error == std::errc{} && rest == end && value >= low && value <= high ? std::string() : what;
        },
        "");
}

// "200000", "200K", "1.5M" (K = 1024 bytes): a positive number of bytes, else nullopt.
std::optional<double> ParseByteSize(const std::string& text)
{
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // Fails when no number starts the text, e.g. "K" or "-".
    if (error != std::errc{} || rest == text.data())
        return std::nullopt;
    // Whatever follows the number is the suffix; only a lone K or M in either case is accepted, so
    // "200KB" and "200 K" fail.
    const std::string suffix(rest, end);
    double unit = 1;
    if (suffix == "K" || suffix == "k")
        unit = 1024;
    else if (suffix == "M" || suffix == "m")
        unit = 1024 * 1024;
    else if (!suffix.empty())
        return std::nullopt;
    // Fractions of a byte are dropped: "1.5K" gives floor(1.5 * 1024) = 1536. "0.5" floors to 0
    // and is refused, as are negative values and values that overflow to infinity.
    const double bytes = std::floor(value * unit);
    if (!std::isfinite(bytes) || bytes < 1)
        return std::nullopt;
    return bytes;
}

} // namespace

std::variant<Options, int> ParseOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    std::string scheme;
    std::string size;
    double ssim = 0;
    double psnr = 0;
    CLI::App app{kDescription, "kivo-preview"};
    app.add_option("FILE", options.inputs, "bitmap files (.bmp or .dib)")->required();
    app.add_option(
        "--scheme", scheme,
        "10 high, 23 medium, 21 low quality, 20 progressive; auto with a target: the scheme that serves it best");
    // Kept as a pointer so that the target options below can exclude it.
    auto* qFactor = app.add_option("--qfactor", options.qFactor, "low = best quality: 1..255, 1..100 for scheme 20");
    app.add_option("--colorres", options.colorRes, "colours of the preview: 0 as compressed, 8 for 256, 24");
    app.add_option("--out", options.previewPath, "writes the preview as a bitmap file (one FILE only)");
    app.add_option("--jpeg", options.jpegPath, "writes the compressed stream (one FILE only)");
    // The raw text stays in `size`. The validator only checks that ParseByteSize accepts it, and
    // the byte count is computed after parsing.
    auto* bySize =
        app.add_option("--target-size", size, "the best quality whose stream fits SIZE bytes (K = 1024, M = 1024 K)")
            ->check(CLI::Validator(
                [](std::string& value) {
                    return ParseByteSize(value) ? std::string() : "a size is a positive number of bytes, K or M";
                },
                "SIZE"));
    auto* bySsim = app.add_option("--target-ssim", ssim, "the smallest stream whose preview reaches this SSIM (0..1)")
                       ->check(Within(0, 1, "an SSIM lies between 0 and 1"));
    auto* byPsnr = app.add_option("--target-psnr", psnr, "the smallest stream whose preview reaches this PSNR in dB")
                       ->check(Within(0, HUGE_VAL, "a PSNR is a number of dB, 0 or more"));
    // Allows at most one target, and no target together with --qfactor, because the search chooses
    // the factor itself; CLI11 reports a violating pair as a parse error, giving status 1.
    for (const auto& [one, other] :
         {std::pair{bySize, bySsim}, std::pair{bySize, byPsnr}, std::pair{bySsim, byPsnr}, std::pair{bySize, qFactor},
          std::pair{bySsim, qFactor}, std::pair{byPsnr, qFactor}})
        one->excludes(other);
    app.add_flag("--sweep", options.sweep,
                 "prints size, percentage, PSNR and SSIM of every scheme over its quality factors");
    app.add_option("--plot", options.plotPath,
                   "draws the sweep's size-quality curves into an .svg or .png file (one FILE only)");
    app.add_option("-j,--jobs", options.jobs, "files worked on at once (default: one per core)")
        ->check(Within(1, 4096, "a number of files from 1 to 4096"));
    app.add_flag("--json", options.json, "one JSON object per file (JSON Lines) instead of text");
    app.set_version_flag("--version", "kivo-preview " KIVO_VERSION);
    app.footer(kExitStatus);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        // Any other parse error becomes one line on `err` and status 1.
        err << "kivo-preview: " << error.what() << " (see kivo-preview --help)\n";
        return 1;
    }
    // A scheme that is not auto, not a whole number, or not known leaves options.scheme empty;
    // CheckCombinations then reports it using the raw text kept in `scheme`.
    if (scheme == "auto") {
        options.autoScheme = true;
    } else if (!scheme.empty()) {
        LONG code = 0;
        const auto [rest, error] = std::from_chars(scheme.data(), scheme.data() + scheme.size(), code);
        if (error == std::errc{} && rest == scheme.data() + scheme.size() && IsKnownScheme(code))
            options.scheme = code;
    }
    // The excludes rules leave at most one of these counts non-zero. Dereferencing ParseByteSize
    // cannot fail, because its validator already accepted the same text.
    if (bySize->count())
        options.target = Target{TargetKind::Size, *ParseByteSize(size)};
    else if (bySsim->count())
        options.target = Target{TargetKind::Ssim, ssim};
    else if (byPsnr->count())
        options.target = Target{TargetKind::Psnr, psnr};
    // Runs only after the typed fields are filled, since it reads options.scheme, autoScheme and
    // target.
    if (const std::string problem = CheckCombinations(options, scheme); !problem.empty()) {
        err << "kivo-preview: " << problem << " (see kivo-preview --help)\n";
        return 1;
    }
    return options;
}
