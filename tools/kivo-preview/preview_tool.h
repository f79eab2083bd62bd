// kivo-preview: the compression round trip of bitmap files from the command line, with
// the stored settings (options override them for this run only, never written). Prints
// the Image Information numbers and the preview's PSNR and SSIM, searches for the
// setting that meets a size or quality target, sweeps every scheme's quality factors,
// and works on many files at once. Exit status: 0 done, 1 bad arguments, 2 unreadable
// image, 3 compression failed, 4 an output file could not be written, 5 no setting
// meets the target; with several files, the highest met.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `progressBar`: `err` is a terminal, so a bar may count the files done on it.
int RunPreviewTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool progressBar = false);
