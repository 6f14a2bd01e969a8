/*
 * Runs target selection against a live X server and window manager: two overlapping helper windows
 * belong to other processes, one is activated, and the resolver has to notice it and find its
 * window. The resolver is built before the helpers start, so it learns of the activation through
 * the provider's signal.
 */
#include "capture/WindowTargetResolver.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/X11CaptureProvider.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

using X11TestWindows::TestWindow;

// Registered during static initialization, before the tests run; GoogleTest takes ownership of the
// environment.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Where the window's top-left corner is on the root window, as the server says.
QPoint rootPosition(quint32 window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // xcb replies are allocated with malloc, so they are released with free. A failed request
    // gives null and ends as (-1, -1).
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr), &std::free);
    const QPoint position = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    xcb_disconnect(c);
    return position;
}

TEST(WindowTargeting, ActivatedHelperBecomesTheTargetAndItsWindowIsResolved) {
    X11CaptureProvider provider;
    const WindowTargetResolver resolver(provider);
    const TestWindow first(QColor(0, 255, 0), {100, 100, 300, 200});
    const TestWindow second(QColor(0, 0, 255), {200, 150, 300, 200});
    ASSERT_NE(first.id(), 0u);
    ASSERT_NE(second.id(), 0u);

    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(first.id())}));
    // The activation arrives as an X event, so the event loop must run until it is delivered.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return resolver.previousApplication() && resolver.previousApplication()->processID == first.processID();
        },
        TestSupport::stateDeadline));
    EXPECT_EQ(resolver.targetApplication(RunningApplication::current(), false), resolver.previousApplication());

    const WindowCandidate window =
        WindowTargetResolver::resolveWindow(provider, resolver.previousApplication(), std::nullopt);
    EXPECT_EQ(window.id, first.id());
    EXPECT_EQ(window.pid, first.processID());
    // The position is asked from the server because a window manager may place a window elsewhere
    // than requested.
    EXPECT_EQ(window.bounds, QRectF(QPointF(rootPosition(first.id())), QSizeF(300, 200)));
}

} // namespace
