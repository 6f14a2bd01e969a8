#pragma once

#include <QString>

#include <optional>

#include <vector>

// The outcome of a capture benchmark: the median and the 95th percentile of
// the successful captures' durations (milliseconds), picked from the sorted
// list as the status line reports them.
struct BenchmarkResult {
    qsizetype count;
    double median;
    double p95;

    // Nothing without a duration.
    static std::optional<BenchmarkResult> of(std::vector<double> durations);
    // "10 captures · median 60.0 ms · p95 100.0 ms · <backend>".
    QString statusText(const QString& backend) const;
};
