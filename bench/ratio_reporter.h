// Console reporting plus, at the end, each benchmark's time as a ratio to its reference
// benchmark measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct RatioGoal {
    std::string measured;  // benchmark name
    std::string reference; // benchmark name
    double goal;           // the ratio to stay at or below
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioGoal> goals) : m_goals(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the ratios; returns false when a goal is missed.
    bool PrintRatios() const;

private:
    std::vector<RatioGoal> m_goals;
    std::map<std::string, double> m_seconds;
};

// Runs the registered benchmarks and prints the ratios. Exit status 0 unless a benchmark
// is missing; a missed goal is reported but does not fail, as timings vary by machine.
int RunWithRatios(int argc, char** argv, std::vector<RatioGoal> goals);
