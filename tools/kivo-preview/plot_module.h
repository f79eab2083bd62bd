// The drawing of plots lives in a module of its own, loaded only when a plot is asked for,
// so that a plain run starts without the toolkit's libraries (a tenth of a small image's
// whole run, and twice the memory of the pipe it competes with). This is its entry point.
#pragma once

#include "image_trials.h"

#include <optional>
#include <string>
#include <vector>

#define KIVO_PLOT_EXPORT __attribute__((visibility("default")))

// Beside the running program, built from the same sources by the same compiler.
inline constexpr const char* kPlotModuleFile = "libkivo_preview_plot.so";
inline constexpr const char* kPlotEntryPoint = "KivoDrawPlot";

// False when the file cannot be written.
using DrawPlotFunction = bool (*)(const std::string& path, const std::vector<Measurement>& sweep,
                                  const std::optional<Measurement>& current);
