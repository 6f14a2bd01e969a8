#include "DelegateFixture.h"

#include "AwaitTask.h"
#include "OtherClient.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/TerminationSignals.h"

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

} // namespace
