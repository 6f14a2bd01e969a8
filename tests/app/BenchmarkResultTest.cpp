/*
 * Checks how capture durations become a count, a median and a 95th percentile, and how the status
 * line words them. The durations may come in any order, and an empty list gives no result at all.
 */
#include "app/capturing/BenchmarkResult.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Gives count multiples of step, beginning with step itself: steps(10, 10) is 10, 20, up to 100.
std::vector<double> steps(int count, double step) {
    std::vector<double> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), 1.0);
    for (double& value : values)
        value *= step;
    return values;
}

struct ResultRow {
    const char* name;
    std::vector<double> durations;
    qsizetype count;
    double median;
    double p95;
};

class BenchmarkResultTable : public testing::TestWithParam<ResultRow> {};

TEST_P(BenchmarkResultTable, PicksTheMedianAndP95FromTheSortedDurations) {
    const std::optional<BenchmarkResult> result = BenchmarkResult::of(GetParam().durations);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->count, GetParam().count);
    EXPECT_EQ(result->median, GetParam().median);
    EXPECT_EQ(result->p95, GetParam().p95);
}

// With an even count the median is the upper of the two middle values: 60, not 55, for 10 to 100.
// The p95 is a measured value too, never interpolated: the 95th of a hundred, the last of three.
INSTANTIATE_TEST_SUITE_P(
    Table, BenchmarkResultTable,
    testing::Values(ResultRow{"ten_in_order", steps(10, 10), 10, 60, 100},
                    ResultRow{"ten_shuffled", {70, 10, 100, 40, 20, 90, 30, 60, 50, 80}, 10, 60, 100},
                    ResultRow{"a_hundred", steps(100, 1), 100, 51, 95},
                    ResultRow{"three_after_a_cancel", {30, 5, 12}, 3, 12, 30}, ResultRow{"one", {7.25}, 1, 7.25, 7.25}),
    TestSupport::RowName());

TEST(BenchmarkResult, NoDurationGivesNoResult) { EXPECT_FALSE(BenchmarkResult::of({}).has_value()); }

TEST(BenchmarkResult, StatusTextNamesTheBackend) {
    EXPECT_EQ(BenchmarkResult::of(steps(10, 10))->statusText(QStringLiteral("X11 Composite")),
              QStringLiteral("10 captures · median 60.0 ms · p95 100.0 ms · X11 Composite"));
}

} // namespace
