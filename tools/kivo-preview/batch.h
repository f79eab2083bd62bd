// Many files on several threads, reported in the order they were given.
#pragma once

#include "report.h"

#include <cstddef>
#include <functional>
#include <iosfwd>

// Runs work(i) for every i below `count` on up to `jobs` threads (fewer when threads
// cannot be had, down to the caller's own) and hands each report to `emit` in input
// order, as soon as it and all before it are done. With `progress`, a bar on it counts
// the files done; it is wiped before each emit and at the end.
void RunBatch(std::size_t count, unsigned jobs, const std::function<FileReport(std::size_t)>& work,
              const std::function<void(const FileReport&)>& emit, std::ostream* progress);
