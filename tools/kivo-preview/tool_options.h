// kivo-preview's command line: what it asks for, checked before any image is read.
#pragma once

#include "target_search.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct Options {
    std::vector<std::string> inputs;
    std::optional<LONG> scheme;
    bool autoScheme = false; // --scheme auto: every scheme is searched
    std::optional<LONG> qFactor;
    std::optional<LONG> colorRes;
    std::string previewPath;
    std::string jpegPath;
    std::optional<Target> target;
    bool sweep = false;
    std::string plotPath;
    unsigned jobs = 0; // 0: one per core
    bool json = false;
};

// The options, or the exit status when the run ends here: after --help or --version
// (on `out`), or after a one-line error (on `err`).
std::variant<Options, int> ParseOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
