/*
 * Reduces a benchmark's durations to their count, median and 95th percentile, and words them for
 * the status line.
 */
#include "app/capturing/BenchmarkResult.h"

#include <algorithm>
#include <cmath>

std::optional<BenchmarkResult> BenchmarkResult::of(std::vector<double> durations) {
    if (durations.empty()) return std::nullopt;
    std::sort(durations.begin(), durations.end());
    const auto n = qsizetype(durations.size());
    // For an even count the median is the upper of the two middle values.
    const double median = durations[size_t(n / 2)];
    // The rank counts from 1: 30 durations give ceil(28.5) = 29, so index 28; a single one gives
    // rank 1, index 0.
    const auto rank = qsizetype(std::ceil(double(n) * 0.95));
    const double p95 = durations[size_t(std::min(rank - 1, n - 1))];
    return BenchmarkResult{n, median, p95};
}

QString BenchmarkResult::statusText(const QString& backend) const {
    return QStringLiteral("%1 captures · median %2 ms · p95 %3 ms · %4")
        .arg(count)
        .arg(median, 0, 'f', 1)
        .arg(p95, 0, 'f', 1)
        .arg(backend);
}
