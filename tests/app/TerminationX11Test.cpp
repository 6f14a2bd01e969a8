#include "DelegateFixture.h"

#include "AwaitTask.h"
#include "OtherClient.h"
#include "PrivateRun.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/TerminationSignals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

TEST(Termination, SIGTERMDuringAnAreaSelectionEndsItWithNothingAndLeavesNoGrab) {
    DelegateFixture fixture(true);
    AppDelegate& delegate = *fixture.delegate;
    delegate.shortcutManager().start();
    ASSERT_TRUE(delegate.shortcutManager().errorMessage().isEmpty())
        << delegate.shortcutManager().errorMessage().toStdString();
    QCoro::Task<CaptureOutcome> selection = fixture.openAreaSelection();
    ASSERT_TRUE(delegate.capturing().selecting());
    OtherClient other;
    // The selection holds the keyboard, the hot keys their keys.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other.canGrabKeyboard(); }, TestSupport::stateDeadline));
    EXPECT_NE(other.grab(14, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);

    bool terminated = false;
    TerminationSignals termination([&] {
        delegate.shutdown();
        terminated = true;
    });
    std::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }, TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::awaitTask(std::move(selection)).kind, CaptureOutcome::cancelled);
    EXPECT_FALSE(delegate.capturing().selecting());
    EXPECT_TRUE(other.canGrabKeyboard());
    EXPECT_EQ(other.grab(14, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
}

// The /proc folder of the thread of process pid named name; empty when
// there is none.
QString threadNamed(qint64 pid, const QByteArray& name) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return tasks + u'/' + task;
    }
    return {};
}

// How often the thread whose /proc folder is task has gone to sleep of its
// own accord, which it does each time it wakes and waits again; -1 once it
// is gone.
qint64 wakeups(const QString& task) {
    QFile status(task + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return -1;
}

// The thread that ends a whole run within a bound once a termination
// signal came, whatever holds its main thread, sleeps until one comes: over
// a second of a run where nothing happens it does not wake once. SIGTERM
// then ends the run normally at once.
TEST(QuitWatch, SleepsUntilASignalComes) {
    PrivateRun run;
    run.start();
    ASSERT_FALSE(run.editorWindow().isEmpty()) << run.process.readAllStandardError().toStdString();
    const QString watch = threadNamed(run.process.processId(), "quit watch");
    ASSERT_FALSE(watch.isEmpty()) << "the run has no quit watch";
    const qint64 before = wakeups(watch);
    ASSERT_GE(before, 0);
    // The second is what is measured, not a wait for some state: a watch
    // that looked for a signal on a timer would wake within it.
    QElapsedTimer spell;
    spell.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spell.hasExpired(1000); }, TestSupport::stateDeadline));
    EXPECT_EQ(wakeups(watch), before);

    run.process.terminate();
    QElapsedTimer ending;
    ending.start();
    run.expectEndsNormally();
    EXPECT_LT(ending.elapsed(), 1000 * TestSupport::buildSlowdown) << "the end took " << ending.elapsed() << " ms";
}

} // namespace
