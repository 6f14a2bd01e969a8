/*
 * Runs the built programs as child processes with the reporting check flag and judges them from
 * outside, by exit status, standard output and the last line of standard error. A local relay
 * started in the test stands in for the service and records requests, so what a run sent can be
 * counted after it ends. A successful run exits with 0 and prints one marker line; a refused or
 * failed one exits with 1 and explains itself on standard error. The tests also look at the
 * folders on disk, because a refused run must leave nothing behind.
 */
#include "LocalService.h"
#include "TestSupport.h"

#include "platform/AppPaths.h"
#include "reporting/ReportSentences.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Exact comparisons append the expected sentence to this prefix, so its trailing space matters.
const QString failure = QStringLiteral("REPORTING_VERIFICATION_FAILED: ");

struct Outcome {
    // Stays distinct from the 0 and 1 the tests expect: a run that crashed is reported as -1.
    int status = -1;
    QString out;
    QString error;
};

// program with arguments, told where the local relay is.
Outcome verify(const QString& program, const QStringList& arguments, const LocalService& relay) {
    // The child inherits the test's whole environment and these values are added on top, which
    // lets it start without a display and find the relay and its certificate authority.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VANTREL_TEST_RELAY"), relay.url(QStringLiteral("/v1/reports")).toString());
    environment.insert(QStringLiteral("VANTREL_TEST_AUTHORITY"), TestAuthority::shared().authorityFile());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList{QStringLiteral("--reporting-verify")} + arguments);
    // The limit is in milliseconds, so a run has two minutes.
    EXPECT_TRUE(process.waitForFinished(120'000));
    Outcome run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // Qt's offscreen platform may note what it cannot do; the run's own line is the last.
    const QStringList errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    run.error = errors.isEmpty() ? QString() : errors.last();
    return run;
}

// Runs the check program; the last test passes the application's own path to the overload above
// instead.
Outcome verify(const QStringList& arguments, const LocalService& relay) {
    return verify(QStringLiteral(SERVICE_CHECK_PATH), arguments, relay);
}

QStringList folderArguments(const QString& folder) { return {QStringLiteral("--reporting-check-directory"), folder}; }

TEST(ReportingVerify, FreshFolderProvesOneIssueAndTheSameFolderFailsNext) {
    const LocalService relay(LocalService::Kind::relay, {});
    const QString folder = TestSupport::uniquePath(QStringLiteral("reporting-check-"));
    const Outcome first = verify(folderArguments(folder), relay);
    EXPECT_EQ(first.status, 0) << first.error.toStdString();
    // The anchors make the marker the whole of standard output: one line, an upper-case id of 36
    // characters and a final line break, with nothing before or after.
    const QRegularExpression marker(QStringLiteral(
        "\\AREPORTING_SERVICE_VERIFIED \\{\"id\":\"[0-9A-F-]{36}\",\"identifier\":\"VTL-1\",\"url\":\"https://"
        "issues\\.vantrel\\.test/vantrel/issue/VTL-1/problem-report\"\\}\\n\\z"));
    EXPECT_TRUE(marker.match(first.out).hasMatch()) << first.out.toStdString();
    // The lost answer, the retry and two at once: one issue.
    const QList<LocalService::Request> requests = relay.requests();
    ASSERT_EQ(requests.size(), 4);
    for (const LocalService::Request& request : requests)
        EXPECT_EQ(request.method, QByteArray("POST"));
    const QStringList kept = QDir(folder + QStringLiteral("/Reports")).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // Without its last five characters the stored file's name must occur in the marker, which ties
    // the one report kept on disk to the one announced.
    EXPECT_TRUE(first.out.contains(kept.front().chopped(5)));

    const Outcome second = verify(folderArguments(folder), relay);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, QString());
    EXPECT_EQ(second.error, failure + QStringLiteral("Service did not confirm delivery."));
    // The count is still the first run's four, so the second run failed without sending anything.
    EXPECT_EQ(relay.requests().size(), 4);
}

TEST(ReportingVerify, RelayFailureNamesItsCause) {
    const LocalService relay(LocalService::Kind::relay,
                             {{"replies", QJsonArray{QJsonObject{{"status", 503}, {"body", "{}"}}}}});
    const Outcome run = verify(folderArguments(TestSupport::uniquePath(QStringLiteral("reporting-check-"))), relay);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.error.startsWith(failure));
    // The general sentence would hide the 503, so the run must end with a different one.
    EXPECT_NE(run.error, failure + QStringLiteral("Service did not confirm delivery."));
    // One request means the 503 was not followed by a retry within the run.
    EXPECT_EQ(relay.requests().size(), 1);
}

struct RefusalRow {
    std::string name;
    // The check folder arguments, given the test's scratch folder.
    std::function<QStringList(const QString& scratch)> arguments;
    QString sentence;
};

class RefusedFolder : public testing::TestWithParam<RefusalRow> {};

TEST_P(RefusedFolder, EndsBeforeAnythingIsSentOrStored) {
    const LocalService relay(LocalService::Kind::relay, {});
    const QString scratch = TestSupport::newFolder(QStringLiteral("reporting-refused-"));
    // This file makes the scratch folder a non-empty one for the foreign_files row, and in each
    // row its unchanged content shows that the run left it alone.
    QFile foreign(scratch + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("mine");
    foreign.close();
    const QString data = AppPaths::dataLocation();
    // The machine may already hold reports in the real data folder, so the test compares before
    // and after instead of expecting none.
    const bool dataExisted = QFileInfo::exists(data + QStringLiteral("/Reports"));
    const Outcome run = verify(GetParam().arguments(scratch), relay);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.error, failure + GetParam().sentence);
    EXPECT_TRUE(relay.requests().isEmpty());
    EXPECT_EQ(TestSupport::fileContents(foreign.fileName()), QByteArray("mine"));
    EXPECT_EQ(QFileInfo::exists(data + QStringLiteral("/Reports")), dataExisted);
}

const QString choose = QStringLiteral("Choose an isolated reporting check directory.");
const QString ownData = QStringLiteral(
    "The reporting check directory must not be Vantrel’s data folder or inside it. Choose an isolated reporting "
    "check directory.");
const QString otherFiles = QStringLiteral(
    "The reporting check directory holds other files. Choose an empty folder or one a check run used before.");

// Leaving the flag out and giving it without a value must end alike, with the request to choose a
// folder.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFolder,
    testing::Values(
        RefusalRow{"no_folder", [](const QString&) { return QStringList(); }, choose},
        RefusalRow{"flag_last",
                   [](const QString&) { return QStringList{QStringLiteral("--reporting-check-directory")}; }, choose},
        RefusalRow{"data_folder", [](const QString&) { return folderArguments(AppPaths::dataLocation()); }, ownData},
        RefusalRow{
            "inside_data_folder",
            [](const QString&) { return folderArguments(AppPaths::dataLocation() + QStringLiteral("/Support")); },
            ownData},
        RefusalRow{"data_folder_through_a_link",
                   [](const QString& scratch) {
                       // The link needs an existing target, or there would be no real folder for
                       // its path to resolve to.
                       QDir().mkpath(AppPaths::dataLocation());
                       QFile::link(AppPaths::dataLocation(), scratch + QStringLiteral("/link"));
                       // As text this path lies under the scratch folder; only following the link
                       // shows that it is inside the data folder, so comparing path strings would
                       // miss it.
                       return folderArguments(scratch + QStringLiteral("/link/Support"));
                   },
                   ownData},
        RefusalRow{"foreign_files", [](const QString& scratch) { return folderArguments(scratch); }, otherFiles}),
    TestSupport::RowName());

// The application itself reads no test address: without a relay of its
// build it sends nothing.
// It says so before storing anything: a synthetic report left pending in the
// check folder would wait for a delivery that cannot come.
TEST(ReportingVerify, TheApplicationSendsOnlyToItsOwnRelay) {
    // The relay runs and its address is passed on as in the other tests, so an empty request list
    // shows that the application ignored it.
    const LocalService relay(LocalService::Kind::relay, {});
    const QString folder = TestSupport::newFolder(QStringLiteral("reporting-check-"));
    const Outcome run = verify(QStringLiteral(VANTREL_PATH), folderArguments(folder), relay);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.error, failure + ReportSentences::noServiceToVerify);
    EXPECT_TRUE(relay.requests().isEmpty());
    // The folder was created empty before the run and must still be empty after it.
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList());
}

} // namespace
