/*
 * Collects benchmark results while the console table prints, then lets a summary callback compare
 * them. ReportRuns fills two maps under textual keys, and Finalize hands the reporter itself to
 * the callback, whose lookups and printed ratios read those maps. The lookups therefore give
 * complete answers only once the runs have ended.
 */
#include "bench/RatioReporter.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace bench {

RatioReporter::RatioReporter(std::string heading, Summary summary)
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
      m_heading(std::move(heading)),
      m_summary(std::move(summary)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const auto& name = run.run_name;
        // Iterations, repetitions and manual-time suffixes sit in other fields of the name, so a
        // benchmark registered with them is still found as "Startup/xcb/empty".
        const std::string key = name.function_name + (name.args.empty() ? "" : "/" + name.args);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
            m_aggregates[key + ":" + run.aggregate_name] = run.GetAdjustedRealTime();
            continue;
        }
        // Assignment overwrites: single repetitions, when reported, arrive before their
        // aggregates, so the median is what remains.
        m_runs[key] = {run.GetAdjustedRealTime(), run.counters};
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%s\n", m_heading.c_str());
    if (m_summary) m_summary(*this);
    std::fflush(stdout);
}

double RatioReporter::time(const std::string& run) const {
    const auto it = m_runs.find(run);
    return it == m_runs.end() ? 0 : it->second.realTime;
}

double RatioReporter::time(const std::string& run, const std::string& aggregate) const {
    const auto it = m_aggregates.find(run + ":" + aggregate);
    return it == m_aggregates.end() ? 0 : it->second;
}

double RatioReporter::counter(const std::string& run, const std::string& name) const {
    const auto it = m_runs.find(run);
    if (it == m_runs.end()) return 0;
    const auto c = it->second.counters.find(name);
    return c == it->second.counters.end() ? 0 : c->second.value;
}

std::optional<double> RatioReporter::ratio(const std::string& a, const std::string& b,
                                           double target) {
    if (!has(a) || !has(b) || time(b) <= 0) return std::nullopt;
    // Each time is in its benchmark's own unit, so both runs must use the same one.
    const double r = time(a) / time(b);
    if (target > 0) {
        // The verdict uses the unrounded ratio: 1.204 against 1.2 prints 1.20 and MISSED.
        std::printf("  %-30s / %-30s = %6.2f  [<= %g] %s\n", a.c_str(), b.c_str(), r, target,
                    r <= target ? "met" : "MISSED");
    } else {
        std::printf("  %-30s / %-30s = %6.2f\n", a.c_str(), b.c_str(), r);
    }
    return r;
}

void RatioReporter::figure(const std::string& label, double value, double target,
                           const char* unit) {
    if (target > 0) {
        // Width 63 is 30 + 3 + 30, which lines the equals sign up with ratio()'s.
        std::printf("  %-63s = %6.2f%s  [<= %g%s] %s\n", label.c_str(), value, unit, target, unit,
                    value <= target ? "met" : "MISSED");
    } else {
        std::printf("  %-63s = %6.2f%s\n", label.c_str(), value, unit);
    }
}

}  // namespace bench
