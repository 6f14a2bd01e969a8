/*
 * Runs the built program as a child process and checks what it answers to its help and version
 * flags. The table tests compare exit status, error output and the whole of standard output; the
 * last test compares the flags named in the help with those in the README, so that neither can
 * change alone.
 */
#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

struct AnswerRow {
    const char* name;
    QStringList arguments;
    // Unset when empty.
    QString display;
    // A pattern for the whole of standard output.
    QString output;
};

class CommandLineAnswer : public testing::TestWithParam<AnswerRow> {};

struct Answer {
    int status;
    QString out;
    QString err;
};

// Starts from the environment of the test run but drops its display and Qt platform, which the
// child would otherwise inherit. An empty display leaves DISPLAY unset.
Answer runVantrel(const QStringList& arguments, const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANTREL_PATH), arguments);
    // The output and exit code are read only after the process ends; a crash is told apart by the
    // exit status, since the code means something only after a normal exit.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The help starts with its usage line; the version is the whole line.
TEST_P(CommandLineAnswer, PrintsItAndExitsWithStatusZeroWithoutADisplay) {
    const Answer run = runVantrel(GetParam().arguments, GetParam().display);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, QString());
    // The anchors make the pattern cover the whole output, so extra lines after the version fail.
    // The dot must match newlines for the help's closing ".*" to span its many lines.
    const QRegularExpression output(QRegularExpression::anchoredPattern(GetParam().output),
                                    QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(output.match(run.out).hasMatch()) << run.out.toStdString();
}

const QString help = QStringLiteral("Usage: vantrel \\[MODE\\] \\[OPTION\\]\\.\\.\\.\n.*");
const QString version = QStringLiteral("Vantrel " EXPECTED_VERSION " \\(build \\d+\\)\n");

// Help wins over version even when it comes second, and both win over a mode named before them.
// The last row names a display that nothing serves, so help must answer without needing a
// connection.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineAnswer,
    testing::Values(
        AnswerRow{"help", {QStringLiteral("--help")}, {}, help},
        AnswerRow{"version", {QStringLiteral("--version")}, {}, version},
        AnswerRow{"help_before_a_mode", {QStringLiteral("--self-test"), QStringLiteral("--help")}, {}, help},
        AnswerRow{"version_before_a_mode", {QStringLiteral("--ui-preview"), QStringLiteral("--version")}, {}, version},
        AnswerRow{"help_before_version", {QStringLiteral("--version"), QStringLiteral("--help")}, {}, help},
        AnswerRow{"help_with_a_display_nobody_runs", {QStringLiteral("--help")}, QStringLiteral(":4093"), help}),
    TestSupport::RowName());

// The long flags a text names, such as "--metrics" and "--ui-preview".
std::set<QString> flagsIn(const QString& text) {
    // A set ignores order and repeats, so the help and the README may each name a flag several
    // times and in different places.
    std::set<QString> flags;
    QRegularExpressionMatchIterator match = QRegularExpression(QStringLiteral("--[a-z][a-z-]*")).globalMatch(text);
    while (match.hasNext())
        flags.insert(match.next().captured());
    return flags;
}

// The README's section "Command-line modes", up to the next section.
QString readmeModes() {
    const QString readme = QString::fromUtf8(TestSupport::fileContents(QStringLiteral(README_PATH)));
    const qsizetype start = readme.indexOf(QStringLiteral("\n## Command-line modes\n"));
    EXPECT_GE(start, 0);
    // The search starts one past the section's own newline, or it would find the same heading
    // again and return nothing. Subheadings do not end the section, because "###" has no space
    // after its second mark.
    return readme.mid(start, readme.indexOf(QStringLiteral("\n## "), start + 1) - start);
}

TEST(CommandLineHelp, NamesEveryFlagTheReadmeListsAndNoOther) {
    const Answer run = runVantrel({QStringLiteral("--help")}, {});
    const std::set<QString> readme = flagsIn(readmeModes());
    // Guards against two empty sets comparing equal, should the section yield no flags.
    EXPECT_TRUE(readme.contains(QStringLiteral("--ui-preview")));
    EXPECT_EQ(flagsIn(run.out), readme);
}

} // namespace
