/*
 * Runs or awaits other processes within a time limit and reports the outcome as an assertion
 * result whose message says what went wrong. One function starts a program through QProcess and
 * sees it through to its exit status; the other polls a child that the caller has already created.
 */
#include "Programs.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <sys/wait.h>

namespace TestSupport {

::testing::AssertionResult runProgram(const QString& program, const QStringList& arguments, int bound) {
    const QString command = (QStringList{program} + arguments).join(u' ');
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    // Standard output passes through to the test's own, while standard error is kept for the
    // failure message.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(bound))
        return ::testing::AssertionFailure()
               << command.toStdString() << " did not start: " << process.errorString().toStdString();
    // Starting and running share one bound: of 5000 ms, a start that took 200 leaves 4800. The
    // floor of 0 matters because QProcess takes a negative time as no limit.
    if (!process.waitForFinished(std::max<int>(0, bound - int(clock.elapsed())))) {
        process.kill();
        process.waitForFinished(stateDeadline);
        return ::testing::AssertionFailure() << command.toStdString() << " did not end within " << bound << " ms";
    }
    const QByteArray errors = process.readAllStandardError().trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << command.toStdString() << " crashed: " << errors.toStdString();
    if (process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << command.toStdString() << " exited with status " << process.exitCode() << ": " << errors.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult awaitChild(pid_t child, int& status, int bound) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bound);
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return ::testing::AssertionSuccess();
        // An interrupted call is simply tried again on the next round.
        if (ended < 0 && errno != EINTR)
            return ::testing::AssertionFailure()
                   << "cannot wait for the child " << child << ": " << std::strerror(errno);
        // Tested after waitpid, so even a bound of 0 looks at the child once.
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    return ::testing::AssertionFailure() << "the child " << child << " did not end within " << bound
                                         << " ms and was killed";
}

} // namespace TestSupport
