/*
 * Runs the saved-report archive and the single-file draft store against real files in temporary
 * folders. Most tests build a report with a fixed creation time, then either save it through the
 * store or plant raw bytes where the store looks, and compare what loading returns or throws with
 * what was put there. Value-parameterised tables cover receipt links, files the archive must
 * refuse and drafts the store must refuse; the two refusal tables check the exact sentence and
 * that the file is left as it was. Planted files follow the archive's naming rule, the report's id
 * in upper case plus .json, so a change to that rule must be made here too.
 */
#include "reporting/ReportArchive.h"
#include "reporting/DecodingError.h"
#include "reporting/ReportError.h"
#include "reporting/SupportDraftStore.h"
#include "reporting/UuidText.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The caller chooses the creation time, which decides the order in which records load. The id is
// left to the constructor: tests that save two of these reports count on two different ids,
// because the file is named after the id.
SupportReport reportMadeAt(const QDateTime& time, const QString& notes = QStringLiteral("notes")) {
    SupportReport report({{QStringLiteral("App"), QStringLiteral("test")}}, {QStringLiteral("{\"event\":\"a\"}")},
                         time);
    report.notes = notes;
    return report;
}

// Fixed moments a day apart in UTC, so that newest-first order depends neither on the clock nor on
// the time zone of the machine.
const QDateTime earlier(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
const QDateTime later(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);

// Neither Reports nor its parent Support exists yet when this returns, so tests can check how both
// levels are made, or that neither is.
QString reportsFolder() {
    return TestSupport::uniquePath(QStringLiteral("archive-")) + QStringLiteral("/Support/Reports");
}

// Gives a record's JSON without going through saveRecord, so that a test can choose the file's
// name itself or spoil the bytes first.
QByteArray recordBytes(const SavedReport& record) { return QJsonDocument(record.toJson()).toJson(); }

// A receipt outranks everything, then a team or an endpoint means Pending, and a record with
// neither is a Draft. The fourth record has all members set, even an old error, and must still
// read as sent.
TEST(SavedReport, StatusTextByPrecedence) {
    const SupportReport report = reportMadeAt(earlier);
    const LinearTeam team{QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("VTL")};
    const LinearReceipt receipt{UuidText::upper(report.id), QStringLiteral("VTL-12"), QStringLiteral("https://x/")};
    EXPECT_EQ(SavedReport{report}.statusText(), QStringLiteral("Draft"));
    EXPECT_EQ((SavedReport{report, team}).statusText(), QStringLiteral("Pending"));
    EXPECT_EQ((SavedReport{report, std::nullopt, QStringLiteral("https://r/v1/reports")}).statusText(),
              QStringLiteral("Pending"));
    EXPECT_EQ((SavedReport{report, team, QStringLiteral("e"), receipt, QStringLiteral("old")}).statusText(),
              QStringLiteral("Sent \u00B7 VTL-12"));
    EXPECT_FALSE(SavedReport{report}.hasDestination());
    // Having an endpoint at all is what counts, not its text: an empty one is still a destination.
    // A report queued without a relay depends on this to stay pending instead of turning back into
    // a draft.
    EXPECT_TRUE((SavedReport{report, std::nullopt, QString()}).hasDestination());
}

// One stored link and whether link() may hand it out.
struct LinkRow {
    const char* name;
    QString url;
    bool opens;
};

class StoredReceiptLink : public testing::TestWithParam<LinkRow> {};

// A saved file may have been changed since delivery: its link is checked
// again before anything opens it.
TEST_P(StoredReceiptLink, OpensOnlyHttpsOnTheTrackerWebHost) {
    const LinearReceipt receipt{QStringLiteral("id"), QStringLiteral("VTL-1"), GetParam().url};
    const std::optional<QUrl> link = receipt.link(QStringLiteral("issues.vantrel.test"));
    EXPECT_EQ(link.has_value(), GetParam().opens);
    // QUrl keeps hosts in lower case, so the row with ISSUES in capitals also compares equal to
    // the lower-case host here.
    if (link) EXPECT_EQ(link->host(), QStringLiteral("issues.vantrel.test"));
    // With an empty web host no link is given, not even for the rows whose link opens under the
    // right host.
    EXPECT_FALSE(receipt.link(QString()));
}

// The last four rows come close to a good link. other_host begins with the right host, so
// comparing only the start would let it through; user_info and port have exactly the right host
// but carry more than a host; not_a_url has spaces in its host, which QUrl does not accept.
INSTANTIATE_TEST_SUITE_P(Table, StoredReceiptLink,
                         testing::Values(LinkRow{"issue", "https://issues.vantrel.test/x/issue/VTL-1", true},
                                         LinkRow{"upper_case_host", "https://ISSUES.vantrel.test/issue/VTL-1", true},
                                         LinkRow{"file", "file:///home/someone/.bashrc", false},
                                         LinkRow{"script", "javascript:alert(1)", false},
                                         LinkRow{"command", "x-terminal:rm", false},
                                         LinkRow{"other_host", "https://issues.vantrel.test.evil.test/", false},
                                         LinkRow{"user_info", "https://a:b@issues.vantrel.test/", false},
                                         LinkRow{"port", "https://issues.vantrel.test:1/", false},
                                         LinkRow{"not_a_url", "https://issues vantrel test/", false}),
                         TestSupport::RowName());

// Covers both spellings of an absent member: writing leaves it out, and reading also takes null
// for it.
TEST(SavedReport, BareRecordIsWrittenWithOnlyItsReportAndNullsReadAsAbsent) {
    const SavedReport bare{reportMadeAt(earlier)};
    const QJsonObject json = bare.toJson();
    EXPECT_EQ(json.keys(), QStringList{QStringLiteral("report")});
    // Sets all four optional members to null on top of the bare record; the result must read back
    // equal to the record that never had them.
    QJsonObject withNulls = json;
    for (const char* member : {"team", "serviceEndpoint", "receipt", "lastError"})
        withNulls.insert(QLatin1StringView(member), QJsonValue::Null);
    EXPECT_EQ(SavedReport::fromJson(QJsonDocument(withNulls).toJson()), bare);
    // This team has an id and a name but lacks the third member. A team that is present but
    // incomplete fails the whole record; it is not treated like an absent one.
    QJsonObject badTeam = json;
    badTeam.insert(QStringLiteral("team"), QJsonObject{{"id", "t"}, {"name", "n"}});
    EXPECT_THROW(SavedReport::fromJson(QJsonDocument(badTeam).toJson()), DecodingError);
}

TEST(ReportArchive, NewFilesArePrivateFromTheStartWhateverTheUmask) {
    // A umask of 0 takes no bits away, so the modes seen below are the ones the archive asked for
    // itself. Under a usual umask such as 022 part of the restriction could come from the
    // environment instead.
    const TestSupport::ScopedUmask open(0);
    const QString folder = reportsFolder();
    const ReportArchive archive{folder};
    const SavedReport record{reportMadeAt(earlier)};
    archive.saveRecord(record);
    EXPECT_EQ(TestSupport::posixMode(folder), 0700);
    // The parent is made by the same save, so it has to be as private as the folder of reports
    // itself.
    EXPECT_EQ(TestSupport::posixMode(QFileInfo(folder).path()), 0700);
    const QString file = folder + u'/' + UuidText::upper(record.report.id) + QStringLiteral(".json");
    EXPECT_EQ(TestSupport::posixMode(file), 0600);
    // The record's file is the only entry listed, so the save has left no working file beside it.
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{QFileInfo(file).fileName()});
}

// The private mode is for folders the archive makes. One that was there before belongs to the
// user, and saving into it must not tighten or widen it.
TEST(ReportArchive, ExistingFolderKeepsItsMode) {
    const QString folder = TestSupport::newFolder(QStringLiteral("existing-"));
    // 0750 is not the 0700 that new folders get, so a save that set the mode again would show.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    ReportArchive{folder}.saveRecord(SavedReport{reportMadeAt(earlier)});
    EXPECT_EQ(TestSupport::posixMode(folder), 0750);
}

TEST(ReportArchive, SavingAgainReplacesTheOneFileOfAReport) {
    const ReportArchive archive{reportsFolder()};
    // Both saves use this one object and therefore one id, which leads them to the same path. Only
    // lastError differs, so the load below shows which save won.
    SavedReport record{reportMadeAt(earlier), std::nullopt, QStringLiteral("https://r/v1/reports")};
    record.lastError = QStringLiteral("first");
    archive.saveRecord(record);
    record.lastError = QStringLiteral("second");
    archive.saveRecord(record);
    // A second entry would mean that the save had added a file instead of replacing the first.
    EXPECT_EQ(TestSupport::folderEntries(archive.directory).size(), 1);
    EXPECT_EQ(archive.loadRecords(), QList<SavedReport>{record});
}

TEST(ReportArchive, LoadsEveryRecordNewestFirstAndIgnoresOtherFiles) {
    const ReportArchive archive{reportsFolder()};
    const SavedReport old{reportMadeAt(earlier)};
    const SavedReport recent{reportMadeAt(later),
                             LinearTeam{QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("VTL")},
                             std::nullopt, std::nullopt, QStringLiteral("Connection unavailable.")};
    // Saved oldest first, so that the expected order cannot simply be the order of saving.
    archive.saveRecord(old);
    archive.saveRecord(recent);
    ASSERT_TRUE(TestSupport::writeFile(archive.directory + QStringLiteral("/notes.txt"), "not a report"));
    // The name ends in .json but has nothing before the dot. A plain check of the ending would
    // take it for a record, and its text would then fail the whole load.
    ASSERT_TRUE(TestSupport::writeFile(archive.directory + QStringLiteral("/.json"), "hidden, no extension"));
    EXPECT_EQ(archive.loadRecords(), (QList<SavedReport>{recent, old}));
}

// Checks the two lighter ways of reading: summaries for a list, and one full record by its id.
TEST(ReportArchive, SummariesHoldEverythingButTheFrozenDiagnosticsAndOneRecordReadsWhole) {
    const ReportArchive archive{reportsFolder()};
    const SavedReport old{reportMadeAt(earlier)};
    const SavedReport recent{reportMadeAt(later, QStringLiteral("first line\nsecond")), std::nullopt,
                             QStringLiteral("https://r/v1/reports"), std::nullopt, QStringLiteral("Busy")};
    archive.saveRecord(old);
    archive.saveRecord(recent);
    // The expected summaries are made from the records in memory, so this holds what comes from
    // disk against what SavedReportSummary::of gives for the same report, in newest-first order.
    EXPECT_EQ(archive.loadSummaries(),
              (QList<SavedReportSummary>{SavedReportSummary::of(recent), SavedReportSummary::of(old)}));
    EXPECT_EQ(SavedReportSummary::of(recent).statusText(), QStringLiteral("Pending"));
    EXPECT_EQ(archive.loadRecord(recent.report.id), recent);
    // An id that was never saved. missing() must be true, which sets a file that is gone apart
    // from one that is there but unusable; the outbox tests expect a vanished file to be forgotten
    // and a damaged one to stop reporting.
    try {
        archive.loadRecord(QUuid::createUuid());
        // Reached only if nothing was thrown. Without this line a load that wrongly succeeds would
        // pass unnoticed, as the checks sit in the catch block.
        ADD_FAILURE() << "loaded";
    } catch (const ReportFileError& error) {
        EXPECT_TRUE(error.missing());
        EXPECT_TRUE(error.message().endsWith(QStringLiteral(" no longer exists.")));
    }
}

// Reading has no side effects: a folder that is not there counts as an empty archive, and neither
// it nor its parent is made by asking.
TEST(ReportArchive, MissingFolderLoadsEmptyAndIsNotMade) {
    const ReportArchive archive{reportsFolder()};
    EXPECT_TRUE(archive.loadRecords().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(archive.directory));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive.directory).path()));
}

// One way to spoil a folder of reports. plant runs after the good record is saved, so the folder
// already exists and the good record is at hand to copy from.
struct RefusalRow {
    const char* name;
    // Puts something into the folder that holds one good record, and says
    // where it is.
    std::function<QString(const ReportArchive&, const SavedReport&)> plant;
    // What is wrong with it, as the sentence that names it says.
    QString fault;
};

class ArchiveRefusal : public testing::TestWithParam<RefusalRow> {};

// One bad file fails the whole load with a sentence that names it and its
// folder, so that the user can move it away; nothing is changed.
TEST_P(ArchiveRefusal, FailsTheWholeLoadNamingTheFileAndChangesNothing) {
    const ReportArchive archive{reportsFolder()};
    const SavedReport good{reportMadeAt(earlier)};
    archive.saveRecord(good);
    const QString planted = GetParam().plant(archive, good);
    // What the planted file is: its size and time, and its bytes unless it is
    // the sparse giant.
    const auto fingerprint = [&planted] {
        // Built anew on each call because QFileInfo caches what it reads; one object kept for both
        // calls could report the old size and time after a change.
        const QFileInfo info(planted);
        // The bytes are compared only below 1 << 21, that is 2,097,152. The row with a million and
        // one letters of notes stays under that and is compared in full, while the four-gigabyte
        // file is not read into memory. isFile() keeps the fifo from being opened, which would
        // block.
        return std::tuple(info.size(), info.lastModified(), info.isSymLink(),
                          info.size() < (1 << 21) && info.isFile() ? TestSupport::fileContents(planted) : QByteArray());
    };
    const auto before = fingerprint();
    const QStringList entries = TestSupport::folderEntries(archive.directory);
    const QFileInfo where(planted);
    // Passing all three values in one arg call keeps a percent sign inside a path from being taken
    // for a placeholder. The full stop is added here, so the fault texts have none.
    const QString sentence = QStringLiteral("\u201C%1\u201D in the folder \u201C%2\u201D %3.")
                                 .arg(where.fileName(), where.absolutePath(), GetParam().fault);
    // Both ways of loading must refuse alike, so that a list of summaries cannot hide a file that
    // loading in full would reject. The two lambdas have different types; std::function gives the
    // list one.
    for (const auto& load : {std::function<void()>([&] { archive.loadRecords(); }),
                             std::function<void()>([&] { archive.loadSummaries(); })}) {
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const ReportFileError& error) {
            EXPECT_EQ(error.message(), sentence);
            EXPECT_EQ(error.path(), planted);
            // The file exists, so it must not be reported as gone, whatever else is wrong with it.
            EXPECT_FALSE(error.missing());
        }
    }
    // Taken after both loads, so neither may have rewritten, moved or deleted the file.
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(TestSupport::folderEntries(archive.directory), entries);
}

// Writes straight to disk, past the archive's own checks, with the mode a saved record has. EXPECT
// is used since an ASSERT returns without a value, which a function returning a path cannot do.
QString plantFile(const ReportArchive& archive, const QString& name, const QByteArray& bytes) {
    const QString path = archive.directory + u'/' + name;
    EXPECT_TRUE(TestSupport::writeFile(path, bytes, 0600));
    return path;
}

// A well-formed name for an id that no report here has, so that the name's form gives the loader
// no cause to refuse the file.
QString savedName() { return UuidText::upper(QUuid::createUuid()) + QStringLiteral(".json"); }

// These complete the sentence built in the test above, after the file and its folder are named.
const QString tooLarge = QStringLiteral("is too large to be a saved report");
const QString damaged = QStringLiteral("is damaged or is not a saved report");
const QString misnamed = QStringLiteral("holds another report than its name says: it was renamed or copied");

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveRefusal,
    testing::Values(RefusalRow{"over_a_million_bytes",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   // The notes alone take 1,000,001 bytes, and the rest of the
                                   // JSON comes on top. The file carries the name its id calls
                                   // for, so the sentence has to be about the size.
                                   SavedReport big{reportMadeAt(later)};
                                   big.report.notes = QString(1'000'001, u'x');
                                   return plantFile(archive, UuidText::upper(big.report.id) + QStringLiteral(".json"),
                                                    recordBytes(big));
                               },
                               tooLarge},
                    RefusalRow{"sparse_file_of_four_gigabytes_is_never_read",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   const QString path = plantFile(archive, savedName(), "{");
                                   // Extending the file leaves a hole after the single brace, so
                                   // it takes hardly any disk space. 4LL << 30 is 4,294,967,296,
                                   // one more than 32 bits can hold: a size cut to 32 bits would
                                   // come out as 0 and look small. The LL is needed because the
                                   // shift would overflow an int.
                                   EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), 4LL << 30), 0);
                                   return path;
                               },
                               tooLarge},
                    RefusalRow{"not_a_record",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   // Sound JSON, but without the report member that a record must
                                   // have.
                                   return plantFile(archive, savedName(), "{\"notes\":1}");
                               },
                               damaged},
                    RefusalRow{"cut_short",
                               [](const ReportArchive& archive, const SavedReport& good) {
                                   // The first 40 bytes end inside the report object, as after a
                                   // write that broke off.
                                   return plantFile(archive, savedName(), recordBytes(good).left(40));
                               },
                               damaged},
                    RefusalRow{"notes_not_utf8",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   const SavedReport other{reportMadeAt(later, QStringLiteral("NOTES"))};
                                   QByteArray bytes = recordBytes(other);
                                   // The bytes are swapped after serialising because a QString
                                   // cannot carry them: 0xFF and 0xFE occur nowhere in UTF-8. The
                                   // marker is in capitals so that the case-sensitive replace does
                                   // not hit the member name notes.
                                   bytes.replace("NOTES", "N\xff\xfeS");
                                   return plantFile(archive, UuidText::upper(other.report.id) + QStringLiteral(".json"),
                                                    bytes);
                               },
                               damaged},
                    RefusalRow{"copy_under_another_name",
                               [](const ReportArchive& archive, const SavedReport& good) {
                                   // The contents are intact and only the name is wrong. Accepting
                                   // it would list one report twice, and the two files could drift
                                   // apart.
                                   return plantFile(archive, QStringLiteral("copy.json"), recordBytes(good));
                               },
                               misnamed},
                    RefusalRow{"lower_case_name",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   const SavedReport other{reportMadeAt(later)};
                                   // Names are compared by exact case. On a case-sensitive file
                                   // system a lower-case twin could otherwise stand beside the
                                   // file that saving writes.
                                   return plantFile(archive, UuidText::upper(other.report.id).toLower() + ".json",
                                                    recordBytes(other));
                               },
                               misnamed},
                    RefusalRow{"link_to_a_record_elsewhere",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   // The target is a sound record and the link has the right name
                                   // for it, so being a link is all that can be wrong.
                                   const SavedReport other{reportMadeAt(later)};
                                   const QString name = UuidText::upper(other.report.id) + QStringLiteral(".json");
                                   const QString elsewhere = TestSupport::uniquePath(QStringLiteral("elsewhere-"));
                                   EXPECT_TRUE(TestSupport::writeFile(elsewhere, recordBytes(other), 0600));
                                   const QString path = archive.directory + u'/' + name;
                                   EXPECT_TRUE(QFile::link(elsewhere, path));
                                   return path;
                               },
                               QStringLiteral("is a link; saved reports are read only from plain files")},
                    RefusalRow{"folder_named_like_a_record",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   const QString path = archive.directory + u'/' + savedName();
                                   // A folder can end in .json too, so the name alone does not
                                   // tell the loader that it may read.
                                   EXPECT_TRUE(QDir().mkpath(path));
                                   return path;
                               },
                               QStringLiteral("is not a plain file")},
                    RefusalRow{"fifo_is_not_waited_on",
                               [](const ReportArchive& archive, const SavedReport&) {
                                   const QString path = archive.directory + u'/' + savedName();
                                   // Opening a fifo for reading normally blocks until someone
                                   // opens it for writing, and nobody does here. A loader that
                                   // opened it like a plain file would hang the test instead of
                                   // failing it.
                                   EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                                   return path;
                               },
                               QStringLiteral("is not a plain file")}),
    TestSupport::RowName());

// A name that is not UTF-8 cannot be shown as it is: the sentence says so,
// with a stand-in for the bytes it cannot show.
TEST(ReportArchive, NameThatIsNotUtf8IsNamedWithAStandIn) {
    const ReportArchive archive{reportsFolder()};
    archive.saveRecord(SavedReport{reportMadeAt(earlier)});
    // Kept as bytes throughout: 0xFF is no valid UTF-8, so the name would not survive the way
    // through a QString.
    const QByteArray name = QFile::encodeName(archive.directory) + "/report-\xff.json";
    // The file is first written under a plain name and then renamed by the system call, which
    // takes the raw bytes as they are.
    ASSERT_TRUE(TestSupport::writeFile(QFile::decodeName(QFile::encodeName(archive.directory) + "/x.tmp"), "{}", 0600));
    ASSERT_EQ(::rename((QFile::encodeName(archive.directory) + "/x.tmp").constData(), name.constData()), 0);
    try {
        archive.loadSummaries();
        ADD_FAILURE() << "loaded";
    } catch (const ReportFileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("\u201Creport-\uFFFD.json\u201D in the folder \u201C%1\u201D has a "
                                                  "name that is not UTF-8 text.")
                                       .arg(archive.directory));
    }
    // Looks for the file by its raw name to show that it is still there, neither renamed nor
    // removed by the refused load.
    struct stat status {};
    EXPECT_EQ(::lstat(name.constData(), &status), 0);
}

// A missing folder loads as empty, but a plain file in its place must not: the user would see no
// reports and no reason. The sentence names it by its last part and its parent, as for a bad file.
TEST(ReportArchive, FileInThePlaceOfTheFolderIsNamed) {
    const QString folder = reportsFolder();
    ASSERT_TRUE(TestSupport::writeFile(folder, "not a folder", 0600));
    try {
        ReportArchive{folder}.loadSummaries();
        ADD_FAILURE() << "loaded";
    } catch (const ReportFileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("\u201CReports\u201D in the folder \u201C%1\u201D is not a folder.")
                                       .arg(QFileInfo(folder).absolutePath()));
    }
}

TEST(ReportArchive, MigratesTheLegacyDraftOnceAndLeavesItInPlace) {
    const QString base = TestSupport::newFolder(QStringLiteral("legacy-"));
    const ReportArchive archive{base + QStringLiteral("/Reports")};
    const QString legacy = base + QStringLiteral("/draft.json");
    // Without a legacy draft there is nothing to move, and the archive's folder must not be made
    // for it.
    archive.migrateLegacyDraft(legacy);
    EXPECT_FALSE(QFileInfo::exists(archive.directory));

    const SupportReport draft = reportMadeAt(earlier, QStringLiteral("legacy notes"));
    SupportDraftStore{legacy}.save(draft);
    const QByteArray legacyBytes = TestSupport::fileContents(legacy);
    archive.migrateLegacyDraft(legacy);
    // The edited record keeps the draft's id, so it is stored under the name a migrated copy would
    // have. The next migration must see that the id is taken and leave the edit alone: loading
    // gives one record with the new notes, not the legacy ones and not two records.
    SavedReport changed{draft};
    changed.report.notes = QStringLiteral("edited since");
    archive.saveRecord(changed);
    archive.migrateLegacyDraft(legacy);
    EXPECT_EQ(archive.loadRecords(), QList<SavedReport>{changed});
    // The old file is only read; its bytes stay the same through all migrations.
    EXPECT_EQ(TestSupport::fileContents(legacy), legacyBytes);
    EXPECT_EQ(changed.statusText(), QStringLiteral("Draft"));
}

TEST(SupportDraftStore, SavesPrivatelyAndLoadsTheSameReport) {
    const TestSupport::ScopedUmask open(0);
    // Two levels that do not exist yet, so the save has to make the folders as well as the file.
    const QString folder = TestSupport::uniquePath(QStringLiteral("draft-")) + QStringLiteral("/deeper");
    const SupportDraftStore store{folder + QStringLiteral("/draft.json")};
    // No file means no draft, which is an ordinary answer and not an error.
    EXPECT_EQ(store.load(), std::nullopt);
    // One letter outside ASCII and one character beyond 16 bits, which a QString holds as a
    // surrogate pair and UTF-8 as four bytes. Both must come back unchanged.
    const SupportReport report = reportMadeAt(earlier, QStringLiteral("caf\u00E9 \U0001F642"));
    store.save(report);
    EXPECT_EQ(store.load(), report);
    EXPECT_EQ(TestSupport::posixMode(store.url), 0600);
    EXPECT_EQ(TestSupport::posixMode(folder), 0700);
}

// A plain file stands where the store needs a folder, so the path cannot be made. Failing to write
// is a system_error, unlike the DecodingError for contents that cannot be read.
TEST(SupportDraftStore, SaveBelowAFileFails) {
    const QString file = TestSupport::uniquePath(QStringLiteral("plain-"));
    ASSERT_TRUE(TestSupport::writeFile(file, "x"));
    EXPECT_THROW(SupportDraftStore{file + QStringLiteral("/draft.json")}.save(reportMadeAt(earlier)),
                 std::system_error);
}

// A draft file that must be refused. Its bytes come from a function, so they are built when the
// row's test runs.
struct DraftRow {
    const char* name;
    std::function<QByteArray()> bytes;
    // With the file's name for %1.
    QString sentence;
};

const QString draftTooLarge = QStringLiteral("The file \u201C%1\u201D could not be opened because it is too large.");
const QString draftCorrupt =
    QStringLiteral("The file \u201C%1\u201D could not be opened because it is not in the correct format.");

class DraftRefusal : public testing::TestWithParam<DraftRow> {};

TEST_P(DraftRefusal, FailsAndLeavesTheFileAsItWas) {
    const QString path = TestSupport::uniquePath(QStringLiteral("draft-")) + QStringLiteral(".json");
    const QByteArray bytes = GetParam().bytes();
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
    try {
        SupportDraftStore{path}.load();
        ADD_FAILURE() << "loaded";
    } catch (const DecodingError& error) {
        // The row whose sentence has no %1 passes through arg unchanged; Qt only logs a warning
        // about it.
        EXPECT_EQ(error.message(), GetParam().sentence.arg(QFileInfo(path).fileName()));
    }
    EXPECT_EQ(TestSupport::fileContents(path), bytes);
}

// Starts from a valid report and lets the caller alter it, so that a row differs from a good draft
// only in what it names. The JSON is compact and uses the date form meant for files.
QByteArray draftBytes(const std::function<void(SupportReport&)>& change) {
    SupportReport report = reportMadeAt(earlier);
    change(report);
    return QJsonDocument(report.toJson(SupportReport::DateForm::file)).toJson(QJsonDocument::Compact);
}

// The schema, notes and events rows are sound JSON of small size, refused for one value each. The
// last row is not JSON at all, and its sentence does not name the file.
INSTANTIATE_TEST_SUITE_P(
    Table, DraftRefusal,
    testing::Values(
        DraftRow{"one_byte_over_the_limit",
                 [] {
                     QByteArray bytes = draftBytes([](SupportReport&) {});
                     // Pads the file to 524,289 bytes, one more than 512 KiB. The spaces go in
                     // before the closing brace, where JSON allows them, so only the size is at
                     // fault. With 300 bytes to start from, 523,989 spaces would be inserted.
                     bytes.insert(bytes.size() - 1, QByteArray(524'289 - bytes.size(), ' '));
                     return bytes;
                 },
                 draftTooLarge},
        DraftRow{"schema_2", [] { return draftBytes([](SupportReport& r) { r.schemaVersion = 2; }); }, draftCorrupt},
        DraftRow{"notes_of_8001_characters",
                 [] { return draftBytes([](SupportReport& r) { r.notes = QString(8'001, u'n'); }); }, draftCorrupt},
        DraftRow{"201_events",
                 [] { return draftBytes([](SupportReport& r) { r.events = QStringList(201, QStringLiteral("e")); }); },
                 draftCorrupt},
        DraftRow{"broken", [] { return QByteArray("broken"); },
                 QStringLiteral("The data could not be read because it is not in the correct format.")}),
    TestSupport::RowName());

TEST(SupportDraftStore, NotesAreCountedAsCharactersNotCodeUnits) {
    const QString path = TestSupport::uniquePath(QStringLiteral("draft-")) + QStringLiteral(".json");
    SupportReport report = reportMadeAt(earlier);
    // 8,000 emoji: 16,000 UTF-16 code units, 32,000 bytes.
    report.notes = QString(8'000, u'x').replace(u'x', QStringLiteral("\U0001F642"));
    SupportDraftStore{path}.save(report);
    // Loading accepts exactly 8,000 characters. A count of UTF-16 units would see 16,000 and
    // refuse them.
    EXPECT_EQ(SupportDraftStore{path}.load(), report);
    const QByteArray exact = TestSupport::fileContents(path);
    // One letter more makes 8,001 characters. The searched text has no space after the colon, so
    // it relies on save writing compact JSON; in an indented file nothing would be replaced and
    // the load would succeed. At some 32,000 bytes the file is far below the size limit, so the
    // count is what fails.
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray(exact).replace("\"notes\":\"", "\"notes\":\"a")));
    EXPECT_THROW(SupportDraftStore{path}.load(), DecodingError);
}

} // namespace
