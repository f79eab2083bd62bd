// What kivo-preview tells about one file, as text or as one line of JSON.
#pragma once

#include "target_search.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct FileReport {
    std::string file;
    int status = 0;
    std::string error;              // one line, without the program's name, when status is not 0
    CompressionSettings settings{}; // asked for (a target search then picks scheme and factor)
    LONG colorCount = 0;
    LONG originalSize = 0;
    std::optional<Measurement> result; // the setting used: asked for, chosen or closest
    std::optional<Target> target;
    bool targetMet = false;
    std::vector<Measurement> sweep;
};

// The Image Information lines, PSNR and SSIM, the setting a target chose and the sweep's
// table; `named` starts with the file's name, for runs over several files.
void WriteTextReport(const FileReport& report, bool named, std::ostream& out);
// One JSON object on one line with every figure, the settings and any error.
void WriteJsonReport(const FileReport& report, std::ostream& out);
// "--target-size 204800" and the like.
std::string TargetText(const Target& target);
