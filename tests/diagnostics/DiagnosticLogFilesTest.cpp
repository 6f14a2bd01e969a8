/*
 * Checks a log of JSON lines, limited in size and age, that is kept in a current file and two
 * older ones with the suffixes .1 and .2. An append drops files that are too old, rotates when the
 * line would pass the byte budget, and keeps the file private. Reading goes from the oldest file
 * to the current one, filters the rows and returns at most the newest 200. A separate check names
 * a file the log did not write. The time is passed in, so age limits are tested to the second
 * without waiting.
 */
#include "diagnostics/DiagnosticLogFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace {

// In UTC and without fractions, so it formats as 2026-12-13T10:15:55Z and can be matched exactly
// by file times in whole seconds.
const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(10, 15, 55), Qt::UTC);
constexpr double week = 604'800;

using TestSupport::fileContents;

QString newFolder() { return TestSupport::uniquePath(QStringLiteral("logs-")); }

// Rows are compared byte for byte with what readEvents returns, so key order and spacing matter.
// The event "first" gives 70 bytes with its newline, which fits a budget of 100 once but not
// twice.
QByteArray row(const QString& event, const QDateTime& time = now) {
    return QStringLiteral(R"({"event":"%1","session_id":"S","timestamp":"%2"})")
               .arg(event, time.toString(Qt::ISODate))
               .toUtf8() +
           '\n';
}

// Zero nanoseconds make a file's age exact to the second. The function must return void because
// ASSERT_EQ returns from it; a failure is recorded but does not by itself stop the calling test.
void setModified(const QString& path, const QDateTime& time) {
    const timespec stamp{time.toSecsSinceEpoch(), 0};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// With the umask cleared, no permission bit is masked away, so the modes seen are those the log
// itself asks for.
class DiagnosticLogFilesModes : public testing::Test {
    TestSupport::ScopedUmask m_umask{0};
};

TEST_F(DiagnosticLogFilesModes, FirstAppendMakesPrivateFoldersAndFile) {
    const QString folder = newFolder();
    const DiagnosticLogFiles files{folder + QStringLiteral("/deeper/metrics.jsonl")};
    files.append(row("launch"), now);
    EXPECT_EQ(fileContents(files.url), row("launch"));
    EXPECT_EQ(TestSupport::posixMode(folder), 0700);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/deeper")), 0700);
    EXPECT_EQ(TestSupport::posixMode(files.url), 0600);
}

TEST_F(DiagnosticLogFilesModes, AnExistingWiderFileBecomesPrivate) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    ASSERT_TRUE(TestSupport::writeFile(files.url, row("first")));
    ASSERT_EQ(::chmod(QFile::encodeName(files.url).constData(), 0644), 0);
    files.append(row("second"), now);
    EXPECT_EQ(TestSupport::posixMode(files.url), 0600);
    EXPECT_EQ(fileContents(files.url), row("first") + row("second"));
}

struct RotationRow {
    const char* name;
    qsizetype existing;
    qsizetype line;
    bool rotates;
};

class DiagnosticLogFilesRotation : public testing::TestWithParam<RotationRow> {};

TEST_P(DiagnosticLogFilesRotation, RotatesOnlyWhenTheLineWouldPassTheBudget) {
    const RotationRow& param = GetParam();
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl"), 100};
    // One byte less of filler leaves room for the newline, so the sizes in the table are exact; a
    // line of 1 is the newline alone.
    const QByteArray existing = QByteArray(param.existing - 1, 'a') + '\n';
    const QByteArray line = QByteArray(param.line - 1, 'b') + '\n';
    ASSERT_TRUE(TestSupport::writeFile(files.url, existing));
    files.append(line, now);
    if (param.rotates) {
        EXPECT_EQ(fileContents(files.url + QStringLiteral(".1")), existing);
        EXPECT_EQ(fileContents(files.url), line);
    } else {
        EXPECT_FALSE(QFileInfo::exists(files.url + QStringLiteral(".1")));
        EXPECT_EQ(fileContents(files.url), existing + line);
    }
}

// 60 + 40 = 100 equals the budget and stays in one file; 60 + 41 and 100 + 1 both make 101 and
// rotate.
INSTANTIATE_TEST_SUITE_P(Table, DiagnosticLogFilesRotation,
                         testing::Values(RotationRow{"exactly_the_limit", 60, 40, false},
                                         RotationRow{"limit_plus_one", 60, 41, true},
                                         RotationRow{"full_file_one_byte_more", 100, 1, true}),
                         TestSupport::RowName());

TEST(DiagnosticLogFiles, ThreeRotationsKeepThreeFilesAndDropTheOldestLines) {
    const QString folder = newFolder();
    const DiagnosticLogFiles files{folder + QStringLiteral("/metrics.jsonl"), 100};
    const QByteArray first = row("first");
    ASSERT_LE(first.size(), 100);
    ASSERT_GT(first.size() * 2, 100);
    // Each append after the first rotates. The first line moves to .1 when the second comes, to .2
    // with the third, and is dropped with the fourth.
    for (const char* event : {"first", "second", "third", "fourth"})
        files.append(row(event), now);
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"metrics.jsonl", "metrics.jsonl.1", "metrics.jsonl.2"}));
    EXPECT_EQ(fileContents(files.url + QStringLiteral(".2")), row("second"));
    EXPECT_EQ(fileContents(files.url + QStringLiteral(".1")), row("third"));
    EXPECT_EQ(fileContents(files.url), row("fourth"));
}

TEST(DiagnosticLogFiles, ACurrentFileOverTheBudgetIsRemovedNotKept) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl"), 100};
    // These 150 bytes alone pass the budget of 100, so keeping the file as .1 would leave an older
    // file over the limit.
    ASSERT_TRUE(TestSupport::writeFile(files.url, QByteArray(150, 'x')));
    files.append(row("next"), now);
    EXPECT_FALSE(QFileInfo::exists(files.url + QStringLiteral(".1")));
    EXPECT_EQ(fileContents(files.url), row("next"));
}

TEST(DiagnosticLogFiles, ALineOverTheBudgetRotatesButIsNeverWritten) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl"), 100};
    ASSERT_TRUE(TestSupport::writeFile(files.url, row("kept")));
    // At 121 bytes the line cannot fit even an empty file. The rotation still takes place, so
    // afterwards there is no current file.
    files.append(QByteArray(120, 'y') + '\n', now);
    EXPECT_EQ(fileContents(files.url + QStringLiteral(".1")), row("kept"));
    EXPECT_FALSE(QFileInfo::exists(files.url));
}

TEST(DiagnosticLogFiles, RetentionRemovesFilesOlderThanTheLimitOnly) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    const QString one = files.url + QStringLiteral(".1");
    const QString two = files.url + QStringLiteral(".2");
    ASSERT_TRUE(TestSupport::writeFile(files.url, row("old current")));
    ASSERT_TRUE(TestSupport::writeFile(one, row("exactly a week")));
    ASSERT_TRUE(TestSupport::writeFile(two, row("just over a week")));
    // Exactly a week is still kept; one second more is not. The outdated current file is removed
    // rather than rotated, which leaves .1 with its own contents.
    setModified(files.url, now.addSecs(-qint64(week) - 1));
    setModified(one, now.addSecs(-qint64(week)));
    setModified(two, now.addSecs(-qint64(week) - 1));
    files.append(row("new"), now);
    EXPECT_EQ(fileContents(files.url), row("new"));
    EXPECT_EQ(fileContents(one), row("exactly a week"));
    EXPECT_FALSE(QFileInfo::exists(two));
}

TEST(DiagnosticLogFiles, AFailedStepThrowsTheFileSystemError) {
    const QString folder = newFolder();
    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/plain"), "not a folder"));
    // A plain file stands where a folder is needed, so the folder cannot be made.
    const DiagnosticLogFiles files{folder + QStringLiteral("/plain/metrics.jsonl")};
    EXPECT_THROW(files.append(row("launch"), now), std::system_error);
    const DiagnosticLogFiles blocked{folder + QStringLiteral("/blocked.jsonl")};
    // Here the log path itself is a folder, so it cannot be opened for writing.
    QDir().mkpath(blocked.url);
    EXPECT_THROW(blocked.append(row("launch"), now), std::system_error);
}

TEST(DiagnosticLogFiles, ReadsOldestFileFirstAndOnlyTheNewest200Rows) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    QByteArray older;
    for (int i = 0; i < 150; ++i)
        older += row(QStringLiteral("two_%1").arg(i));
    ASSERT_TRUE(TestSupport::writeFile(files.url + QStringLiteral(".2"), older));
    ASSERT_TRUE(TestSupport::writeFile(files.url + QStringLiteral(".1"), row("one_0") + row("one_1")));
    ASSERT_TRUE(TestSupport::writeFile(files.url, row("current_0")));
    const QStringList events = files.readEvents(now);
    // The three files give 150 + 2 + 1 = 153 rows, below the limit of 200, so none is cut.
    ASSERT_EQ(events.size(), 153);
    EXPECT_EQ(events.first(), QString::fromUtf8(row("two_0").trimmed()));
    EXPECT_EQ(events.mid(150),
              (QStringList{QString::fromUtf8(row("one_0").trimmed()), QString::fromUtf8(row("one_1").trimmed()),
                           QString::fromUtf8(row("current_0").trimmed())}));

    QByteArray many;
    for (int i = 0; i < 60; ++i)
        many += row(QStringLiteral("current_%1").arg(i));
    ASSERT_TRUE(TestSupport::writeFile(files.url, many));
    const QStringList newest = files.readEvents(now);
    ASSERT_EQ(newest.size(), 200);
    // Now there are 150 + 2 + 60 = 212 rows; the oldest 12 go, two_0 to two_11, and two_12 comes
    // first.
    EXPECT_EQ(newest.first(), QString::fromUtf8(row("two_12").trimmed()));
    EXPECT_EQ(newest.last(), QString::fromUtf8(row("current_59").trimmed()));
}

TEST(DiagnosticLogFiles, SkipsRowsWithoutAWholeSecondTimestampOrTooOld) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    // Three rows survive: the one exactly a week old, the one in the future, and the one with
    // extra keys, which comes back with only event and timestamp, so its path and title are not
    // passed on. The others fail on fractional seconds, a missing time, one second too much age,
    // not being a JSON object, or having no event.
    ASSERT_TRUE(TestSupport::writeFile(
        files.url, QByteArray(R"({"event":"fractions","timestamp":"2026-12-13T10:15:55.250Z"})") + '\n' +
                       R"({"event":"no_time"})" + '\n' + row("week_and_a_second", now.addSecs(-qint64(week) - 1)) +
                       row("exactly_a_week", now.addSecs(-qint64(week))) + row("future", now.addSecs(60)) +
                       "not json\n[1,2]\n{}\n" + R"({"timestamp":"2026-12-13T10:15:55Z","path":"/x"})" + '\n' +
                       R"({"event":"extra","timestamp":"2026-12-13T10:15:55Z","path":"/Users/x","title":"Mail"})" +
                       '\n'));
    EXPECT_EQ(files.readEvents(now),
              (QStringList{QString::fromUtf8(row("exactly_a_week", now.addSecs(-qint64(week))).trimmed()),
                           QString::fromUtf8(row("future", now.addSecs(60)).trimmed()),
                           QStringLiteral(R"({"event":"extra","timestamp":"2026-12-13T10:15:55Z"})")}));
}

TEST(DiagnosticLogFiles, AFileOverTheBudgetIsReadOnlyInItsLastBudgetWithoutTheCutLine) {
    const QByteArray first = row("first");
    const QByteArray second = row("second");
    // The budget starts exactly at the second line, which still counts as cut.
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl"),
                                   qint64(second.size() + row("third").size())};
    ASSERT_TRUE(TestSupport::writeFile(files.url, first + second + row("third")));
    EXPECT_EQ(files.readEvents(now), QStringList{QString::fromUtf8(row("third").trimmed())});
}

TEST(DiagnosticLogFiles, AnUnreadableFileFailsTheWholeRead) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    ASSERT_TRUE(TestSupport::writeFile(files.url, row("launch")));
    // A folder in place of .1 cannot be read as a file. The good row in the current file is not
    // returned on its own; the error wins.
    QDir().mkpath(files.url + QStringLiteral(".1"));
    EXPECT_THROW(files.readEvents(now), std::system_error);
}

struct ForeignRow {
    const char* name;
    const char* suffix;
    QByteArray contents;
    bool foreign;
};

class DiagnosticLogFilesForeign : public testing::TestWithParam<ForeignRow> {};

TEST_P(DiagnosticLogFilesForeign, NamesTheFirstFileTheLogDidNotWrite) {
    const ForeignRow& param = GetParam();
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    // A genuine current file, so a foreign file with a suffix is found only by looking past it.
    // Rows with an empty suffix overwrite this one.
    ASSERT_TRUE(TestSupport::writeFile(files.url, row("launch")));
    const QString path = files.url + QString::fromLatin1(param.suffix);
    ASSERT_TRUE(TestSupport::writeFile(path, param.contents));
    EXPECT_EQ(files.foreignFile(), param.foreign ? std::optional<QString>(path) : std::nullopt);
}

// An empty file is not foreign. A row without session_id is, although readEvents does not ask for
// that key.
INSTANTIATE_TEST_SUITE_P(Table, DiagnosticLogFilesForeign,
                         testing::Values(ForeignRow{"timing_log", "", row("a") + row("b"), false},
                                         ForeignRow{"empty_file", "", QByteArray(), false},
                                         ForeignRow{"rotated_log", ".2", row("old"), false},
                                         ForeignRow{"shell_profile", "", "export PATH=/usr/bin\n", true},
                                         ForeignRow{"json_without_session", ".1",
                                                    R"({"event":"x","timestamp":"2026-12-13T10:15:55Z"})", true},
                                         ForeignRow{"foreign_oldest", ".2", "notes\n", true}),
                         TestSupport::RowName());

TEST(DiagnosticLogFiles, FoldersAndLinksAreForeign) {
    const DiagnosticLogFiles files{newFolder() + QStringLiteral("/metrics.jsonl")};
    // With no file present there is nothing foreign.
    EXPECT_EQ(files.foreignFile(), std::nullopt);
    QDir().mkpath(files.url);
    EXPECT_EQ(files.foreignFile(), files.url);
    const DiagnosticLogFiles linked{newFolder() + QStringLiteral("/linked.jsonl")};
    ASSERT_TRUE(TestSupport::writeFile(linked.url + QStringLiteral(".target"), row("launch")));
    // The target holds a genuine row, so it is the link itself that counts as foreign, not its
    // contents.
    ASSERT_TRUE(QFile::link(linked.url + QStringLiteral(".target"), linked.url + QStringLiteral(".1")));
    EXPECT_EQ(linked.foreignFile(), linked.url + QStringLiteral(".1"));
}

} // namespace
