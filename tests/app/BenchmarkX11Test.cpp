#include "DelegateFixture.h"

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "capture/Metrics.h"
#include "platform/X11CaptureProvider.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<QVariantMap> rowsNamed(const QString& event) {
    QList<QVariantMap> found;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")).toString() == event) found.append(row);
    return found;
}

struct BenchmarkFixture : DelegateFixture {
    BenchmarkFixture() : DelegateFixture(false, std::make_unique<X11CaptureProvider>()) {
        delegate->buildMenus();
        delegate->session().buildEditorWindow();
    }
    bool finished() {
        return QTest::qWaitFor([this] { return !delegate->capturing().benchmarkRunning(); }, 60000);
    }
};

TEST(Benchmark, TenCapturesAreLoggedAndSummed) {
    BenchmarkFixture fixture;
    const qsizetype before = rowsNamed(QStringLiteral("benchmark_capture")).size();
    fixture.delegate->perform(QStringLiteral("runShortBenchmark"));
    ASSERT_TRUE(fixture.delegate->capturing().benchmarkRunning());
    EXPECT_FALSE(fixture.delegate->session().controls().backendPopup->isEnabled());
    ASSERT_TRUE(fixture.finished());
    const QList<QVariantMap> captures = rowsNamed(QStringLiteral("benchmark_capture")).mid(before);
    ASSERT_EQ(captures.size(), 10);
    const QString runID = captures.first().value(QStringLiteral("run_id")).toString();
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(captures[index].value(QStringLiteral("index")).toInt(), index);
        EXPECT_EQ(captures[index].value(QStringLiteral("run_id")).toString(), runID);
        EXPECT_EQ(captures[index].value(QStringLiteral("width")).toInt(), 1920);
    }
    const QList<QVariantMap> ends = rowsNamed(QStringLiteral("benchmark_end"));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().value(QStringLiteral("count")).toInt(), 10);
    EXPECT_FALSE(ends.first().value(QStringLiteral("cancelled")).toBool());
    EXPECT_TRUE(
        fixture.delegate->session().controls().status->text().startsWith(QStringLiteral("10 captures · median ")));
    EXPECT_TRUE(fixture.delegate->session().controls().backendPopup->isEnabled());
    EXPECT_TRUE(fixture.delegate->session().editor()->isVisible());
}

TEST(Benchmark, CancellingBeforeTheFirstCaptureEndsWithNone) {
    BenchmarkFixture fixture;
    const QString status = fixture.delegate->session().controls().status->text();
    fixture.delegate->perform(QStringLiteral("runShortBenchmark"));
    fixture.delegate->perform(QStringLiteral("stopBenchmark"));
    ASSERT_TRUE(fixture.finished());
    const QList<QVariantMap> ends = rowsNamed(QStringLiteral("benchmark_end"));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().value(QStringLiteral("count")).toInt(), 0);
    EXPECT_TRUE(ends.first().value(QStringLiteral("cancelled")).toBool());
    EXPECT_TRUE(rowsNamed(QStringLiteral("benchmark_capture")).isEmpty());
    EXPECT_EQ(fixture.delegate->session().controls().status->text(), status);
}

TEST(Benchmark, ASecondStartWhileOneRunsDoesNothing) {
    BenchmarkFixture fixture;
    fixture.delegate->perform(QStringLiteral("runShortBenchmark"));
    fixture.delegate->perform(QStringLiteral("runBenchmark"));
    fixture.delegate->perform(QStringLiteral("stopBenchmark"));
    ASSERT_TRUE(fixture.finished());
    EXPECT_EQ(rowsNamed(QStringLiteral("benchmark_end")).size(), 1);
}

} // namespace
