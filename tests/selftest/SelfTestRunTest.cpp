/*
 * Starts the probe program as a process of its own, once for each of three plans, and compares its
 * exit code and the exact text of both output streams. The separate process is needed because the
 * run under test ends the process it runs in. Progress lines and the final marker belong on
 * standard output, the single failure line on standard error.
 */
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode;
    QString out;
    QString err;
};

// A probe still running after 30 seconds fails the expectation here, but the outcome is still
// returned and compared.
Outcome runProbe(const QString& plan) {
    QProcess process;
    process.start(QStringLiteral(PROBE_PATH), {plan});
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(SelfTestRun, PassingRunPrintsEveryLineThenTheMarkerAndExitsZero) {
    const Outcome outcome = runProbe(QStringLiteral("pass"));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, QStringLiteral("Passed 2 correctness checks\n"
                                          "Passed 4 checks including first\n"
                                          "Passed 6 checks including second\n"
                                          "Passed 8 checks including third\n"
                                          "SELF_TESTS_PASSED\n"));
    EXPECT_EQ(outcome.err, QString());
}

TEST(SelfTestRun, FailingSuiteKeepsEarlierLinesAndWritesOneFailureLine) {
    const Outcome outcome = runProbe(QStringLiteral("fail-suite"));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, QStringLiteral("Passed 2 correctness checks\n"
                                          "Passed 4 checks including first\n"
                                          "Passed 6 checks including second\n"));
    EXPECT_EQ(outcome.err, QStringLiteral("SELF_TESTS_FAILED: message(\"third broke \\\"its\\\" rule\")\n"));
}

TEST(SelfTestRun, FailingGroupStopsBeforeTheCountLineAndTheSuites) {
    const Outcome outcome = runProbe(QStringLiteral("fail-group"));
    EXPECT_EQ(outcome.exitCode, 1);
    // The first group passes, yet the count line waits for every group, so nothing is printed.
    EXPECT_EQ(outcome.out, QString());
    EXPECT_EQ(outcome.err, QStringLiteral("SELF_TESTS_FAILED: message(\"Group failed\")\n"));
}

} // namespace
