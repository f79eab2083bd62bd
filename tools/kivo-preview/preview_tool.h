// kivo-preview: the compression round trip of one bitmap file from the command line,
// with the stored settings (options override them for this run only, never written).
// Prints the Image Information numbers and the preview's PSNR. Exit status: 0 done,
// 1 bad arguments, 2 unreadable image, 3 compression failed, 4 an output file could
// not be written.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

int RunPreviewTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
