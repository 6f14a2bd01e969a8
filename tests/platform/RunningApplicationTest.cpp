/*
 * Checks how a running program is identified and named. An id and a start time together make the
 * identity, so a reused id does not pass for the earlier process. The last test starts a real
 * program of its own, since only there do the kernel's short command name and the executable's
 * full name differ.
 */
#include "platform/RunningApplication.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(RunningApplication, ThisProcessIsKnownByItsIdAndStartTime) {
    const RunningApplication self = RunningApplication::current();
    EXPECT_EQ(self.processID, getpid());
    EXPECT_GT(self.startTime, 0u);
    EXPECT_FALSE(self.name.isEmpty());
    EXPECT_FALSE(self.isTerminated());
    EXPECT_EQ(RunningApplication::forProcess(getpid()), self);
}

TEST(RunningApplication, AnotherStartTimeUnderTheSameIdIsAnotherProcess) {
    RunningApplication earlier = RunningApplication::current();
    // Same id, start time one lower: the record no longer matches the live process, so it counts
    // as ended although its id is in use.
    earlier.startTime -= 1;
    EXPECT_NE(earlier, RunningApplication::current());
    EXPECT_TRUE(earlier.isTerminated());
}

TEST(RunningApplication, AnIdWithoutAProcessNamesNone) {
    // Linux never hands out ids above 2^22.
    EXPECT_EQ(RunningApplication::forProcess(1 << 23), std::nullopt);
    EXPECT_EQ(RunningApplication::forProcess(0), std::nullopt);
    // Built by hand, because forProcess returns nothing for an id without a process.
    EXPECT_TRUE((RunningApplication{1 << 23, 5, {}}).isTerminated());
}

// The kernel keeps 15 bytes of a command name; the executable's name is
// whole, also once its file is replaced while it runs.
TEST(RunningApplication, TheExecutablesNameIsWhole) {
    const QString program =
        TestSupport::newFolder(QStringLiteral("programs-")) + QStringLiteral("/a-program-with-a-long-name");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    running.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    std::optional<RunningApplication> application;
    // Until exec is through, the process is still the test's fork.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            application = RunningApplication::forProcess(qint32(running.processId()));
            return application && application->name == QStringLiteral("a-program-with-");
        },
        TestSupport::stateDeadline));
    EXPECT_EQ(application->executableName(), QStringLiteral("a-program-with-a-long-name"));
    // Linux marks the /proc link of a running executable as deleted once its file is gone; the
    // name must come back without that mark.
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_EQ(application->executableName(), QStringLiteral("a-program-with-a-long-name"));
    running.kill();
    running.waitForFinished();
}

} // namespace
