/*
 * Runs the built program as a child process and judges it from outside, by its exit code, its
 * error output and the files it leaves. One run names a new log and must create it readable by its
 * owner only; the other names a text file, which must be refused and stay unchanged.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using TestSupport::fileContents;

QString newFolder() { return TestSupport::newFolder(QStringLiteral("option-")); }

struct Outcome {
    int exitCode;
    QString err;
};

// Waits at most 120000 ms, two minutes, for the program to end. Only standard error is returned.
Outcome runVantrel(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(MetricsOption, TheSelfTestRunWritesItsRowToTheGivenLog) {
    // The "run" folder is not created here, so the program has to make it, with mode 0700 as
    // checked below.
    const QString log = newFolder() + QStringLiteral("/run/metrics.jsonl");
    const Outcome run = runVantrel({QStringLiteral("--self-test"), QStringLiteral("--metrics"), log});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The checks' own captures add their rows; the runner writes one.
    const QList<QByteArray> lines = fileContents(log).split('\n');
    // Splitting at newlines leaves an empty last element when the file ends with one: "a\n" gives
    // "a" and "". Two elements therefore mean at least one complete row.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().isEmpty());
    QList<QJsonObject> runnerRows;
    for (const QByteArray& line : lines.first(lines.size() - 1)) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        if (row.value(QStringLiteral("event")).toString() == u"self_tests_passed") runnerRows.append(row);
    }
    ASSERT_EQ(runnerRows.size(), 1);
    const QJsonObject& row = runnerRows.first();
    EXPECT_TRUE(row.value(QStringLiteral("checks")).isDouble());
    EXPECT_EQ(TestSupport::posixMode(log), 0600);
    EXPECT_EQ(TestSupport::posixMode(QFileInfo(log).absolutePath()), 0700);
}

TEST(MetricsOption, AFileThatIsNotATimingLogIsRefusedAndLeftAlone) {
    const QString folder = newFolder();
    const QString notes = folder + QStringLiteral("/notes.txt");
    // Mode 0644 differs from the 0600 a timing log gets, so a changed mode would show.
    ASSERT_TRUE(TestSupport::writeFile(notes, "export PATH=/usr/bin\n", 0644));
    const QDateTime modified = QFileInfo(notes).lastModified();

    const Outcome run = runVantrel({QStringLiteral("--self-test"), QStringLiteral("--metrics"), notes});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(notes + QStringLiteral(" exists and is not a timing log"))) << run.err.toStdString();
    EXPECT_EQ(fileContents(notes), QByteArray("export PATH=/usr/bin\n"));
    EXPECT_EQ(TestSupport::posixMode(notes), 0644);
    EXPECT_EQ(QFileInfo(notes).lastModified(), modified);
    // Hidden files are listed too, so a leftover lock or temporary file beside the notes would
    // fail.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
}

} // namespace
