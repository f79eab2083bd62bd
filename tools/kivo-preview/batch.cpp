/*
 * Runs indexed jobs on a small thread pool that includes the caller. Workers claim the next index
 * under one mutex, run work unlocked, park each report in its slot, and emit the longest run of
 * finished reports from the front. Emit therefore runs under the lock, one report at a time, in
 * index order.
 */
#include "batch.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBarWidth = 30;

void DrawBar(std::ostream& progress, std::size_t done, std::size_t count)
{
    // Zero files draw a full bar instead of dividing by zero. Otherwise 7 of 20 fills 7 × 30 / 20
    // = 10 cells.
    const std::size_t filled = count ? done * kBarWidth / count : kBarWidth;
    progress << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, ' ') << "] " << done << "/"
             << count << std::flush;
}

void WipeBar(std::ostream& progress)
{
    // The extra 32 spaces cover the counts printed after the bar.
    progress << "\r" << std::string(kBarWidth + 32, ' ') << "\r" << std::flush;
}

} // namespace

void RunBatch(std::size_t count, unsigned jobs, const std::function<FileReport(std::size_t)>& work,
              const std::function<void(const FileReport&)>& emit, std::ostream* progress)
{
    std::mutex mutex;
    std::size_t next = 0;    // the next file to start
    std::size_t emitted = 0; // files handed to emit
    std::size_t done = 0;
    std::vector<std::optional<FileReport>> finished(count);
    if (progress)
        DrawBar(*progress, 0, count);
    const auto worker = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard guard(mutex);
                if (next == count)
                    return;
                index = next++;
            }
            FileReport report = work(index);
            std::lock_guard guard(mutex);
            finished[index] = std::move(report);
            ++done;
            // The bar is wiped only when the front report is ready, so emitted output starts on a
            // clean line.
            if (progress && emitted < count && finished[emitted])
                WipeBar(*progress);
            for (; emitted < count && finished[emitted]; ++emitted) {
                emit(*finished[emitted]);
                finished[emitted].reset();
            }
            if (progress)
                DrawBar(*progress, done, count);
        }
    };
    std::vector<std::thread> threads;
    // Jobs 0 counts as 1, and no more threads than files are started. With no files, the caller's
    // worker returns at once.
    const std::size_t wanted = std::min<std::size_t>(jobs ? jobs : 1, count);
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break; // the threads already started and this one share the work
        }
    }
    worker();
    for (std::thread& thread : threads)
        thread.join();
    if (progress)
        WipeBar(*progress);
}
