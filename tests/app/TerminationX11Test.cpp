#include "DelegateFixture.h"

#include "OtherClient.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/TerminationSignals.h"
#include "app/modes/AreaPreview.h"
#include "selftest/FixtureView.h"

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
    std::optional<QString> ended;
    delegate.capturing().workflow().holdSelection(
        AreaPreview::start(FixtureView::renderImage(), false, [&ended](const QString& status) { ended = status; }));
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
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, AreaPreview::statusText(std::nullopt));
    EXPECT_TRUE(delegate.capturing().workflow().areaSelection()->isFinished());
    EXPECT_TRUE(other.canGrabKeyboard());
    EXPECT_EQ(other.grab(14, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
}

} // namespace
