/*
 * Records each benchmark's adjusted real time by function name as runs are reported, keeping plain
 * iteration runs and the median aggregate. At the end it prints each goal's measured-to-reference
 * ratio. A later run under the same name overwrites the earlier time.
 */
#include "ratio_reporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
            m_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

bool RatioReporter::PrintRatios() const
{
    bool complete = true;
    std::printf("\n%-40s %-32s %8s %6s\n", "measured", "reference", "ratio", "goal");
    for (const RatioGoal& goal : m_goals) {
        const auto measured = m_seconds.find(goal.measured);
        const auto reference = m_seconds.find(goal.reference);
        // A goal whose benchmark or reference did not run, for example because it was filtered
        // out, is skipped and makes the result incomplete.
        if (measured == m_seconds.end() || reference == m_seconds.end()) {
            complete = false;
            continue;
        }
        const double ratio = measured->second / reference->second;
        std::printf("%-40s %-32s %8.3f %6.2f %s\n", goal.measured.c_str(), goal.reference.c_str(), ratio, goal.goal,
                    ratio <= goal.goal ? "met" : "MISSED");
    }
    return complete;
}

int RunWithRatios(int argc, char** argv, std::vector<RatioGoal> goals)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(goals));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.PrintRatios() ? 0 : 1;
}
