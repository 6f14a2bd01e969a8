#pragma once

#include "document/LabError.h"

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

// The application's own correctness checks.
namespace SelfTests {

// Checks counted so far in this process; only ever incremented.
inline qint64 checks = 0;

// Counts one check, then evaluates condition once; throws LabError(message)
// when it is false.
template <typename Condition>
void expect(Condition&& condition, const QString& message) {
    ++checks;
    if (!std::forward<Condition>(condition)()) throw LabError(message);
}

// Runs body; counts one check when it throws (whatever it throws), and throws
// LabError(message) without counting when it does not.
template <typename Body>
void expectThrows(const QString& message, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ++checks;
        return;
    }
    throw LabError(message);
}

// One synchronous check group: its entry's name ("checkCapturePipeline"), by
// which the plan's fixed order can be read without running it, and its body,
// which gets the base test image (groups that need none ignore it).
struct Group {
    QString name;
    std::function<void(const QImage&)> run;
};

// What one self-test run runs, in order. The standard plan holds every check
// group and suite that this build has.
struct Plan {
    // Checks of the base test image, run before the groups.
    std::function<void(const QImage&)> baseChecks;
    // Synchronous check groups, in their fixed order.
    std::vector<Group> groups;
    // Asynchronous suites, awaited in order after the groups; each prints its
    // own line.
    std::vector<std::function<QCoro::Task<>()>> suites;
};

Plan standardPlan();

// The 200 × 100 white sRGB image with an opaque pure blue 25 × 25 square in
// its top-left corner that the checks work on.
QImage baseTestImage();

// The synchronous checks: base checks, then every group; records
// "self_tests_passed" in the timing log and prints "Passed N correctness
// checks". Throws the first failure.
void run(const Plan& plan = standardPlan());

// Writes one line to standard output at once, so it is kept when a later
// failure ends the process.
void printLine(const QString& line);

// Ends a check run that failed: keeps what standard output holds, writes line
// to standard error in one piece and exits with status 1 at once.
[[noreturn]] void exitWithFailureLine(const QString& line);

// The failure line's text form of the exception in flight.
QString currentErrorText();

// The whole "--self-test" run: run(), then the suites; prints
// "SELF_TESTS_PASSED" and quits the application with status 0, or writes
// "SELF_TESTS_FAILED: <error>" to standard error and exits with status 1 at once.
QCoro::Task<> runSelfTest(Plan plan = standardPlan());

} // namespace SelfTests
