#include "diagnostics/DiagnosticLogWriter.h"

#include "HungFileSystem.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString newLog() { return TestSupport::uniquePath(QStringLiteral("writer-")) + QStringLiteral("/metrics.jsonl"); }

QString line(const QString& event) {
    return QStringLiteral(R"({"event":"%1","session_id":"S","timestamp":"%2"})")
        .arg(event, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

TEST(DiagnosticLogWriter, MakingItTouchesNoFile) {
    const QString url = newLog();
    const DiagnosticLogWriter writer(url);
    EXPECT_EQ(writer.files().url, url);
    EXPECT_EQ(writer.files().limit, 524'288);
    EXPECT_EQ(writer.files().retention, 604'800);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(url).absolutePath()));
}

// A writer kept from its files (something that is no timing log is where
// they go) touches nothing, and says its snapshots are incomplete.
TEST(DiagnosticLogWriter, WithoutAccessItTouchesNothingAndReadsNothing) {
    const QString url = newLog();
    ASSERT_TRUE(TestSupport::writeFile(url, line(QStringLiteral("earlier")).toUtf8() + '\n', 0644));
    const QByteArray before = TestSupport::fileContents(url);
    DiagnosticLogWriter writer(url, DiagnosticLogWriter::Access::none);
    writer.write(line(QStringLiteral("launch")).toUtf8() + '\n');
    const DiagnosticLogWriter::Snapshot snapshot = writer.snapshot().result();
    EXPECT_EQ(snapshot.events, QStringList());
    EXPECT_FALSE(snapshot.complete);
    EXPECT_EQ(TestSupport::fileContents(url), before);
    EXPECT_EQ(TestSupport::posixMode(url), 0644);
}

TEST(DiagnosticLogWriter, SnapshotSeesEveryEarlierWriteInOrder) {
    DiagnosticLogWriter writer(newLog());
    QStringList written;
    for (int i = 0; i < 50; ++i) {
        written.append(line(QStringLiteral("event_%1").arg(i)));
        writer.write(written.last().toUtf8() + '\n');
    }
    const DiagnosticLogWriter::Snapshot snapshot = writer.snapshot().result();
    EXPECT_TRUE(snapshot.complete);
    EXPECT_EQ(snapshot.events, written);
}

TEST(DiagnosticLogWriter, OneFailedAppendMakesEveryLaterSnapshotIncomplete) {
    const QString url = newLog();
    DiagnosticLogWriter writer(url);
    // A folder where the file belongs makes the append fail.
    ASSERT_TRUE(QDir().mkpath(url));
    writer.write(line(QStringLiteral("lost")).toUtf8() + '\n');
    EXPECT_FALSE(writer.snapshot().result().complete);

    ASSERT_TRUE(QDir().rmdir(url));
    const QString kept = line(QStringLiteral("kept"));
    writer.write(kept.toUtf8() + '\n');
    const DiagnosticLogWriter::Snapshot snapshot = writer.snapshot().result();
    EXPECT_EQ(snapshot.events, QStringList{kept});
    EXPECT_FALSE(snapshot.complete);
}

TEST(DiagnosticLogWriter, AFailedReadGivesNoEventsAndIncomplete) {
    const QString url = newLog();
    DiagnosticLogWriter writer(url);
    writer.write(line(QStringLiteral("launch")).toUtf8() + '\n');
    ASSERT_TRUE(writer.snapshot().result().complete);
    ASSERT_TRUE(QDir().mkpath(url + QStringLiteral(".1")));
    const DiagnosticLogWriter::Snapshot snapshot = writer.snapshot().result();
    EXPECT_TRUE(snapshot.events.isEmpty());
    EXPECT_FALSE(snapshot.complete);
}

// The end of a writer whose file system does not answer (a hung network
// share) waits its bound, not for the file system, so the quit goes on; the
// work left behind ends once the file system fails its calls.
TEST(DiagnosticLogWriter, ItsEndDoesNotWaitForAFileSystemThatNeverAnswers) {
    SKIP_UNLESS_ROOT("mount a file system that never answers (FUSE)");
    HungFileSystem hung;
    ASSERT_FALSE(hung.path().isEmpty()) << hung.failure();
    auto writer = std::make_unique<DiagnosticLogWriter>(hung.path() + QStringLiteral("/logs/metrics.jsonl"));
    writer->write(line(QStringLiteral("quit")).toUtf8() + '\n');
    const QFuture<DiagnosticLogWriter::Snapshot> snapshot = writer->snapshot();
    writer.reset();
    EXPECT_FALSE(hung.released()) << "the writer's end waited for the file system";
    hung.release();
    EXPECT_FALSE(snapshot.result().complete);
}

} // namespace
