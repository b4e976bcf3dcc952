#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The benchmarks' figures are ratios against a baseline measured in the same
// run. This reporter prints the runs as the console reporter does, then a
// heading and the program's summary, which reads the runs back by name.
namespace bench {

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(RatioReporter&)>;

    // Colour only on a terminal, so redirected output stays plain text.
    RatioReporter(std::string heading, Summary summary);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // A run's name: its function name, then "/" and its arguments when it has
    // any ("Refresh/n:10000/long:0", "ReadLastKey/shm"). With repetitions, the
    // median stands for the run; a run that failed is not kept.
    bool has(const std::string& run) const { return m_runs.count(run) != 0; }
    // Real time in the benchmark's own unit; 0 for a run not kept.
    double time(const std::string& run) const;
    // The real time of another aggregate of the run's repetitions ("min",
    // "max", when the benchmark computes them); 0 when there is none.
    double time(const std::string& run, const std::string& aggregate) const;
    // A user counter of the run; 0 when there is none.
    double counter(const std::string& run, const std::string& name) const;

    // Prints "a / b = ratio", with "[<= target] met" or "MISSED" when target
    // is above 0, and returns the ratio; prints nothing when a run is missing.
    std::optional<double> ratio(const std::string& a, const std::string& b, double target = 0);
    // Prints "label = value unit" with the target as ratio() does; a figure
    // that is not a ratio of two runs (a time against a limit, memory against
    // a file's size).
    void figure(const std::string& label, double value, double target, const char* unit = "");

private:
    struct Kept {
        double realTime = 0;
        benchmark::UserCounters counters;
    };
    std::string m_heading;
    Summary m_summary;
    std::map<std::string, Kept> m_runs;
    std::map<std::string, double> m_aggregates;  // "run:aggregate" to its real time
};

}  // namespace bench
