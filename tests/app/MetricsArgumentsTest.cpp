/*
 * Checks which timing log path the command line selects, and how something already at that path is
 * treated. metricsPathFrom picks the path, metricsRefusal gives a message for an unsuitable file
 * named with "--metrics", and metricsFilesLeftAlone gives one for the logs chosen without it. The
 * tests place text notes, a FIFO or a real log at the path and look at which message comes back,
 * where an empty optional means no objection.
 */
#include "AwaitTask.h"
#include "app/MetricsOption.h"
#include "diagnostics/Metrics.h"
#include "platform/AppPaths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Gives a path inside a uniquely named folder; the log itself is not created here.
QString newLog() { return TestSupport::uniquePath(QStringLiteral("metrics-")) + QStringLiteral("/metrics.jsonl"); }

struct PathRow {
    const char* name;
    QStringList arguments;
    // May begin with "<data>" or "<temporary>", which the test replaces with the real folders when
    // it runs. "<data>/metrics.jsonl" thus becomes metrics.jsonl in AppPaths::dataLocation().
    QString expected;
};

class MetricsPath : public testing::TestWithParam<PathRow> {};

TEST_P(MetricsPath, FollowsTheArguments) {
    QString expected = GetParam().expected;
    expected.replace(QStringLiteral("<data>"), AppPaths::dataLocation());
    expected.replace(QStringLiteral("<temporary>"), AppPaths::temporaryLocation());
    EXPECT_EQ(metricsPathFrom(GetParam().arguments), expected);
}

// A "--metrics" in last place has no value and is passed over, leaving the default path or, with
// "--paste-back-check", the temporary one. A given value wins over the paste check, the first of
// two values counts, and a relative path is not made absolute.
INSTANTIATE_TEST_SUITE_P(
    Table, MetricsPath,
    testing::Values(
        PathRow{"default", {"vantrel"}, "<data>/metrics.jsonl"},
        PathRow{"metrics_value", {"vantrel", "--metrics", "/tmp/run.jsonl"}, "/tmp/run.jsonl"},
        PathRow{"relative_value_unchanged", {"vantrel", "--metrics", "logs/m.jsonl"}, "logs/m.jsonl"},
        PathRow{"first_metrics_wins", {"vantrel", "--metrics", "a.jsonl", "--metrics", "b.jsonl"}, "a.jsonl"},
        PathRow{"metrics_beats_paste_check", {"vantrel", "--paste-back-check", "--metrics", "m.jsonl"}, "m.jsonl"},
        PathRow{"metrics_last_with_paste_check",
                {"vantrel", "--paste-back-check", "--metrics"},
                "<temporary>/Vantrel-paste-check-metrics.jsonl"},
        PathRow{"metrics_last_alone", {"vantrel", "--metrics"}, "<data>/metrics.jsonl"}),
    TestSupport::RowName());

TEST(MetricsPath, ThePasteCheckLogIsInOurPrivateTemporaryFolder) {
    const QString path = metricsPathFrom({QStringLiteral("vantrel"), QStringLiteral("--paste-back-check")});
    // Together the two checks also require that the test's private root does not itself lie under
    // QDir::tempPath().
    EXPECT_TRUE(path.startsWith(TestSupport::privateRoot() + QStringLiteral("/runtime/")));
    EXPECT_FALSE(path.startsWith(QDir::tempPath()));
}

TEST(MetricsRefusal, OnlyAMetricsPathHoldingSomethingElseIsRefused) {
    const QString folder = QFileInfo(newLog()).absolutePath();
    const QString notes = folder + QStringLiteral("/notes.txt");
    ASSERT_TRUE(TestSupport::writeFile(notes, "my notes\n"));
    const std::optional<QString> refusal =
        metricsRefusal({QStringLiteral("vantrel"), QStringLiteral("--metrics"), notes});
    // Ends the test when there is no message, as the next lines dereference it.
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(notes));
    EXPECT_TRUE(refusal->contains(QStringLiteral("not a timing log")));

    // A path where nothing exists yet is accepted, since a new log can be started there.
    EXPECT_EQ(
        metricsRefusal({QStringLiteral("vantrel"), QStringLiteral("--metrics"), folder + QStringLiteral("/new.jsonl")}),
        std::nullopt);
    EXPECT_EQ(metricsRefusal({QStringLiteral("vantrel")}), std::nullopt);

    Metrics earlier(folder + QStringLiteral("/earlier.jsonl"));
    earlier.record(QStringLiteral("launch"));
    // Waits for the recorded row before the path is judged. A missing file is accepted too, so
    // looking too early could pass without a real log having been tested.
    TestSupport::awaitTask(earlier.recentRows());
    EXPECT_EQ(metricsRefusal({QStringLiteral("vantrel"), QStringLiteral("--metrics"), earlier.url()}), std::nullopt);
}

// One state of a log chosen without "--metrics", and whether the run must leave it alone.
struct LeftAloneRow {
    std::string name;
    QStringList arguments;
    // Makes what is at the chosen log's path, or nothing.
    std::function<void(const QString& path)> make;
    bool leftAlone;
};

class MetricsLeftAlone : public testing::TestWithParam<LeftAloneRow> {};

// The log's files chosen without "--metrics" are never refused, since the
// user did not name them: a run goes on without them when something there
// is no timing log, and uses them otherwise.
TEST_P(MetricsLeftAlone, WhenAFileOfTheDefaultLogIsNoTimingLog) {
    const QString path = metricsPathFrom(GetParam().arguments);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Rows with the same arguments share one path, so whatever is left there from before must go
    // first.
    QFile::remove(path);
    // An empty function, written {} in the table, leaves the path without a file.
    if (GetParam().make) GetParam().make(path);
    const std::optional<QString> leftAlone = metricsFilesLeftAlone(GetParam().arguments);
    EXPECT_EQ(leftAlone.has_value(), GetParam().leftAlone);
    if (leftAlone)
        EXPECT_EQ(*leftAlone,
                  QStringLiteral("Vantrel: %1 exists and is not a timing log, so this run leaves it alone and "
                                 "keeps its timing log in memory only. Move it away to have the timing log "
                                 "written again.")
                      .arg(path));
    // Holds for all rows, including those with a message above: leaving a file alone must not also
    // stop the run.
    EXPECT_EQ(metricsRefusal(GetParam().arguments), std::nullopt);
    QFile::remove(path);
}

// A plain read-only open of a FIFO blocks until a writer appears, so this row also shows that the
// check does not hang on one. A failed assertion here leaves only this function; the test goes on.
void makeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

INSTANTIATE_TEST_SUITE_P(
    Table, MetricsLeftAlone,
    testing::Values(LeftAloneRow{"missing", {"vantrel"}, {}, false}, LeftAloneRow{"fifo", {"vantrel"}, makeFifo, true},
                    LeftAloneRow{"fifo_of_the_paste_check", {"vantrel", "--paste-back-check"}, makeFifo, true},
                    LeftAloneRow{"notes",
                                 {"vantrel"},
                                 [](const QString& path) { ASSERT_TRUE(TestSupport::writeFile(path, "my notes\n")); },
                                 true},
                    LeftAloneRow{"earlier_log",
                                 {"vantrel"},
                                 [](const QString& path) {
                                     Metrics earlier(path);
                                     earlier.record(QStringLiteral("launch"));
                                     TestSupport::awaitTask(earlier.recentRows());
                                 },
                                 false}),
    TestSupport::RowName());

} // namespace
