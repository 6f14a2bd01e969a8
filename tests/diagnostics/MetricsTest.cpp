/*
 * Tests the recorder of timing events: what it keeps in memory, what reaches its log file, and
 * which of the two a read returns. A record shows up in rows() at once but is written to disk
 * later, so the tests look at memory directly and wait for recentRows() before they open the file.
 * Most tests use a recorder of their own on a fresh path. The shared recorder is state of the
 * whole process, and its file can be chosen only until it is first used.
 */
#include "diagnostics/Metrics.h"
#include "AwaitTask.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using TestSupport::fileContents;

// Gives a path whose folder does not exist yet, so the recorder has to make the folder before its
// first line. A separate path for each call keeps the lines of one test out of another's file.
QString newLog() { return TestSupport::uniquePath(QStringLiteral("metrics-")) + QStringLiteral("/metrics.jsonl"); }

// Waits until every line recorded so far is on disk: the read queues behind them.
Metrics::RecentRows settled(Metrics& metrics) { return TestSupport::awaitTask(metrics.recentRows()); }

// Here firstIndex is the index field of the oldest row left. Indexes start at 0, so it also equals
// the number of rows dropped: 2501 records with 1501 kept gives 1000.
struct TrimRow {
    const char* name;
    int records;
    qsizetype kept;
    int firstIndex;
};

class MetricsTrimming : public testing::TestWithParam<TrimRow> {};

TEST_P(MetricsTrimming, DropsTheOldest500OnlyOnceMoreThan2000AreHeld) {
    Metrics metrics(newLog());
    for (int i = 0; i < GetParam().records; ++i)
        metrics.record(QStringLiteral("tick"), {{QStringLiteral("index"), i}});
    // Has to stop the test on a mismatch, because first() and last() may not be called on an empty
    // list.
    ASSERT_EQ(metrics.rows().size(), GetParam().kept);
    EXPECT_EQ(metrics.rows().first().value(QStringLiteral("index")).toInt(), GetParam().firstIndex);
    EXPECT_EQ(metrics.rows().last().value(QStringLiteral("index")).toInt(), GetParam().records - 1);
    settled(metrics);
}

// Trimming works in steps, not row by row. Record 2001 goes over the limit and leaves 1501; the
// next 499 fill memory up to 2000 again without a trim, and record 2501 drops another 500.
INSTANTIATE_TEST_SUITE_P(Table, MetricsTrimming,
                         testing::Values(TrimRow{"records_2000", 2000, 2000, 0},
                                         TrimRow{"records_2001", 2001, 1501, 500},
                                         TrimRow{"records_2500", 2500, 2000, 500},
                                         TrimRow{"records_2501", 2501, 1501, 1000}),
                         TestSupport::RowName());

TEST(Metrics, TheLogsOwnFieldsReplaceCallerFieldsOfTheSameName) {
    Metrics metrics(newLog());
    // Read before the record is made, so the row's own uptime can't be smaller. The caller's -1.0
    // would fail the comparison.
    const double before = Clock::systemUptime();
    metrics.record(QStringLiteral("capture"), {{QStringLiteral("event"), QStringLiteral("forged")},
                                               {QStringLiteral("timestamp"), QStringLiteral("2000-01-01T00:00:00Z")},
                                               {QStringLiteral("session_id"), QStringLiteral("OTHER")},
                                               {QStringLiteral("uptime_seconds"), -1.0},
                                               {QStringLiteral("width"), 640}});
    const QVariantMap row = metrics.rows().last();
    EXPECT_EQ(row.value(QStringLiteral("event")), QStringLiteral("capture"));
    EXPECT_EQ(row.value(QStringLiteral("session_id")), metrics.sessionID());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$)"))
                    .match(metrics.sessionID())
                    .hasMatch());
    const QDateTime stamp = QDateTime::fromString(row.value(QStringLiteral("timestamp")).toString(), Qt::ISODate);
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_TRUE(row.value(QStringLiteral("timestamp")).toString().endsWith(u'Z'));
    EXPECT_GE(row.value(QStringLiteral("uptime_seconds")).toDouble(), before);
    EXPECT_EQ(row.value(QStringLiteral("width")), 640);
    // The recorder's four fields plus width. A sixth would mean a caller's value had been kept
    // beside the recorder's own instead of being replaced.
    EXPECT_EQ(row.size(), 5);
    settled(metrics);
}

// The value is searched for as well as the key, so the file name would be found even if it were
// written under another name.
TEST(Metrics, AKeyOffTheAllowListReachesNeitherMemoryNorDisk) {
    Metrics metrics(newLog());
    metrics.record(
        QStringLiteral("save_complete"),
        {{QStringLiteral("path"), QStringLiteral("/home/someone/Secret Plans.png")}, {QStringLiteral("ms"), 12.5}});
    EXPECT_FALSE(metrics.rows().last().contains(QStringLiteral("path")));
    EXPECT_EQ(metrics.rows().last().value(QStringLiteral("ms")), 12.5);
    settled(metrics);
    const QByteArray disk = fileContents(metrics.url());
    EXPECT_TRUE(disk.contains("\"ms\":12.5"));
    EXPECT_FALSE(disk.contains("path"));
    EXPECT_FALSE(disk.contains("Secret"));
}

TEST(Metrics, EachLineIsOneSortedObjectEndingInOneLineFeedWithOneSession) {
    Metrics metrics(newLog());
    metrics.record(QStringLiteral("launch"),
                   {{QStringLiteral("build"), QStringLiteral("0.1 (1)")}, {QStringLiteral("display_count"), 2}});
    metrics.record(QStringLiteral("capture"), {{QStringLiteral("width"), 3},
                                               {QStringLiteral("capture_id"), QStringLiteral("ABC")},
                                               {QStringLiteral("mode"), QStringLiteral("area")}});
    metrics.record(QStringLiteral("self_tests_passed"), {{QStringLiteral("checks"), 7}});
    settled(metrics);
    const QByteArray disk = fileContents(metrics.url());
    ASSERT_TRUE(disk.endsWith('\n'));
    EXPECT_FALSE(disk.contains("\n\n"));
    // The final line feed is cut off first; otherwise split would return a fourth, empty entry
    // after the three lines.
    const QList<QByteArray> lines = disk.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 3);
    // Matches a quoted name only when a colon follows it directly, so the colons inside a
    // timestamp are not taken for keys.
    const QRegularExpression key(QStringLiteral(R"re("([a-z_]+)":)re"));
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // The build value holds the one space that belongs in these lines. With it removed, a
        // remaining space means the JSON was not written compactly.
        EXPECT_FALSE(QByteArray(line).replace("0.1 (1)", "").contains(' '));
        QStringList keys;
        for (const QRegularExpressionMatch& match : key.globalMatch(QString::fromUtf8(line)))
            keys.append(match.captured(1));
        QStringList sorted = keys;
        sorted.sort();
        EXPECT_EQ(keys, sorted);
        EXPECT_EQ(QJsonDocument::fromJson(line).object().value(QStringLiteral("session_id")).toString(),
                  metrics.sessionID());
    }
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object().value(QStringLiteral("checks")).toInt(), 7);
}

TEST(Metrics, RecentRowsComeFromTheLogWhenItReadsWhole) {
    Metrics metrics(newLog());
    for (int i = 0; i < 250; ++i)
        metrics.record(QStringLiteral("tick"), {{QStringLiteral("index"), i}});
    const Metrics::RecentRows recent = settled(metrics);
    EXPECT_TRUE(recent.fromLog);
    const QList<QByteArray> disk = fileContents(metrics.url()).chopped(1).split('\n');
    // A read returns at most the newest 200 lines. Of the 250 written, those with index 0 to 49
    // are left out, so the first line returned is entry 50 of the file.
    ASSERT_EQ(recent.lines.size(), 200);
    EXPECT_EQ(recent.lines.first(), QString::fromUtf8(disk[50]));
    EXPECT_EQ(recent.lines.last(), QString::fromUtf8(disk.last()));
}

TEST(Metrics, RecentRowsFallBackToMemoryWhenTheLogIsUnreadable) {
    Metrics metrics(newLog());
    metrics.record(QStringLiteral("first"));
    // Puts the first line on disk before the obstacle appears, so the recorder starts from a log
    // that works and loses it midway. Both lines must then come from memory.
    settled(metrics);
    // Something that cannot be read where a rotated file belongs.
    ASSERT_TRUE(QDir().mkpath(metrics.url() + QStringLiteral(".1")));
    metrics.record(QStringLiteral("second"), {{QStringLiteral("width"), 2}});
    // This event name is not allowed and so makes no line, which is why three records give only
    // two lines below.
    metrics.record(QStringLiteral("has space"));
    const Metrics::RecentRows recent = settled(metrics);
    EXPECT_FALSE(recent.fromLog);
    ASSERT_EQ(recent.lines.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(recent.lines[0].toUtf8()).object().value(QStringLiteral("event")),
              QStringLiteral("first"));
    EXPECT_EQ(QJsonDocument::fromJson(recent.lines[1].toUtf8()).object().value(QStringLiteral("width")), 2);
}

// The read must not pass off a log that lacks a line as complete, so one lost append is enough to
// make it answer from memory.
TEST(Metrics, RecentRowsComeFromMemoryAfterAFailedAppend) {
    const QString url = newLog();
    // A folder where the log file belongs makes every append fail.
    ASSERT_TRUE(QDir().mkpath(url));
    Metrics metrics(url);
    metrics.record(QStringLiteral("launch"));
    const Metrics::RecentRows recent = settled(metrics);
    EXPECT_FALSE(recent.fromLog);
    ASSERT_EQ(recent.lines.size(), 1);
    EXPECT_TRUE(recent.lines[0].contains(QStringLiteral("\"event\":\"launch\"")));
}

// The argument is in seconds and the result in milliseconds: 0.25 becomes at least 250. The upper
// bound leaves a further 1000 for a slow machine.
TEST(Metrics, ElapsedMillisecondsCountsFromAnEarlierUptime) {
    const double quarterSecondAgo = Clock::systemUptime() - 0.25;
    const double elapsed = Metrics::elapsedMilliseconds(quarterSecondAgo);
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 1250);
}

TEST(Metrics, EveryRecordIsLoggedAtInfoLevelUnderThePerformanceCategory) {
    // Static because the message handler is a plain function pointer, so its lambda can't capture
    // a local. It is cleared in case the test runs more than once in a process.
    static QStringList seen;
    seen.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("local.vantrel.mac.Performance.info=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtInfoMsg) seen.append(QString::fromLatin1(context.category) + u' ' + message);
        });
    Metrics metrics(newLog());
    metrics.record(QStringLiteral("global_hotkey"), {{QStringLiteral("id"), 2}});
    // The handler and the filter rules belong to the whole process, so both are put back before
    // later tests log anything.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // The message carries the event name alone; the id field stays out of it.
    EXPECT_EQ(seen, QStringList{QStringLiteral("local.vantrel.mac.Performance global_hotkey")});
    settled(metrics);
}

// The only test here that makes the shared recorder, so the choice is still open.
TEST(MetricsShared, WritesToTheChosenFileWhichIsFixedOnceItIsMade) {
    const QString chosen = newLog();
    // Until the recorder is made the choice may be changed, and the last one wins.
    Metrics::setSharedUrl(newLog());
    Metrics::setSharedUrl(chosen);
    EXPECT_EQ(Metrics::shared().url(), chosen);
    try {
        // Has to throw now that shared() has been called. If it returns, FAIL ends the test.
        Metrics::setSharedUrl(newLog());
        FAIL() << "the shared recorder's file changed after it was made";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The timing log is already being written to %1.").arg(chosen));
    }
    // The refused call must also leave the recorder on its first file.
    EXPECT_EQ(Metrics::shared().url(), chosen);
    Metrics::shared().record(QStringLiteral("launch"));
    settled(Metrics::shared());
    EXPECT_TRUE(fileContents(chosen).contains("\"event\":\"launch\""));
}

// Must hold whether or not another file was chosen for the shared recorder.
TEST(MetricsShared, TheDefaultFileIsInTheDataFolder) {
    EXPECT_EQ(Metrics::defaultUrl(), AppPaths::dataLocation() + QStringLiteral("/metrics.jsonl"));
}

} // namespace
