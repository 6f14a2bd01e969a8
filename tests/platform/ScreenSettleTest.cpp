#include "platform/ScreenSettle.h"

#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A managed window of ours counts as off the screen only once the window
// manager has taken its frame away too.
TEST(ScreenSettle, AHiddenWindowIsOffTheScreenOnceItsFrameIs) {
    QWidget window;
    window.setGeometry(300, 200, 320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    const quint32 id = quint32(window.winId());
    EXPECT_FALSE(ScreenSettle::reached({id}));
    EXPECT_TRUE(ScreenSettle::reached({}));

    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenSettle::reached({id}); }, TestSupport::stateDeadline));
}

// What holds a hidden window decides: a window unmapped inside one that is
// still shown, as a client inside a window manager's frame, is still there.
TEST(ScreenSettle, AWindowInsideOneStillShownIsNotOffTheScreen) {
    QWidget frame;
    frame.setGeometry(300, 200, 320, 240);
    QWidget inner(&frame);
    inner.setAttribute(Qt::WA_NativeWindow);
    inner.setGeometry(10, 10, 100, 100);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, TestSupport::stateDeadline));
    const quint32 id = quint32(inner.winId());

    inner.hide();
    EXPECT_FALSE(ScreenSettle::reached({id}));
    frame.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenSettle::reached({id}); }, TestSupport::stateDeadline));
}

} // namespace
