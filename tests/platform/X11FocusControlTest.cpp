/*
 * Activates, queries and minimises helper windows under a running window manager and checks which
 * window X11FocusControl finds in front and what name it gives. Window managers act on requests in
 * their own time, so each change is followed by polling until the new state can be seen.
 */
#include "platform/X11FocusControl.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using X11TestWindows::TestWindow;

// Ensures the window manager's set-up runs before the first test, as activating and minimising
// depend on it.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// With --sync, xdotool returns only once the window is active, so a caller can go on to the next
// step.
testing::AssertionResult activate(const TestWindow& window) {
    return TestSupport::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.id())});
}

struct NameRow {
    const char* name;
    // The window's WM_CLASS class and title; empty ones are left unset.
    QStringList naming;
    QString expected;
};

class X11FocusControlName : public testing::TestWithParam<NameRow> {};

// The name a destination is shown by is whole, never the kernel's command
// name cut to 15 bytes ("platform_test_w").
TEST_P(X11FocusControlName, NamesTheFrontApplicationAsItsUsersKnowIt) {
    const XcbConnection connection;
    const X11FocusControl focus(connection);
    const TestWindow window(Qt::darkYellow, {200, 200, 240, 160}, GetParam().naming);
    ASSERT_TRUE(activate(window));
    // Kept outside the lambda so that the checks below look at the very answer that ended the
    // wait.
    std::optional<DesktopWindow> front;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            front = focus.frontmostWindow();
            return front && front->window == window.id();
        },
        TestSupport::stateDeadline));
    EXPECT_EQ(front->name, GetParam().expected);
    // The application's own name stays the cut one, "platform_test_window" being 20 characters
    // long; only the window's name is made whole.
    EXPECT_EQ(front->application.name, QStringLiteral("platform_test_w"));
}

// The rows go down the fallbacks: a plain class is used as it is, a dotted identifier yields to
// the title, and with an empty title the executable's full name is left.
INSTANTIATE_TEST_SUITE_P(Table, X11FocusControlName,
                         testing::Values(NameRow{"class_that_is_a_name", {}, QStringLiteral("VantrelTestWindow")},
                                         NameRow{"identifier_class_gives_way_to_the_title",
                                                 {QStringLiteral("org.example.Chat"),
                                                  QStringLiteral("Team chat — Example")},
                                                 QStringLiteral("Team chat — Example")},
                                         NameRow{"nothing_but_the_executable",
                                                 {QStringLiteral("org.example.Chat"), QString()},
                                                 QStringLiteral("platform_test_window")}),
                         TestSupport::RowName());

// The window a capture gives the front to: the application's topmost one
// that is not minimised.
TEST(X11FocusControl, TheFrontWindowOfAnApplicationIsItsTopmostShownOne) {
    const XcbConnection connection;
    const X11FocusControl focus(connection);
    const TestWindow window(Qt::darkGreen, {300, 300, 200, 120});
    const TestWindow other(Qt::darkBlue, {350, 350, 200, 120});
    // With the other window in front, frontWindowOf has to find the owner's window by its
    // application and cannot just return the frontmost one.
    ASSERT_TRUE(activate(other));
    const std::optional<RunningApplication> owner = RunningApplication::forProcess(window.processID());
    ASSERT_TRUE(owner);

    const std::optional<DesktopWindow> found = focus.frontWindowOf(*owner);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->window, window.id());
    EXPECT_EQ(found->application, *owner);

    focus.activate(*found);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<DesktopWindow> front = focus.frontmostWindow();
            return front && front->window == window.id();
        },
        TestSupport::stateDeadline));

    ASSERT_TRUE(TestSupport::xdotool(
        {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(window.id())}));
    // xdotool returns once the window is unmapped; the window manager marks
    // it hidden after that.
    const xcb_atom_t hidden = connection.atom("_NET_WM_STATE_HIDDEN");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return connection.property32(window.id(), connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(hidden);
        },
        TestSupport::stateDeadline));
    // The owner's only window is now hidden, so there is none to give the front to.
    EXPECT_EQ(focus.frontWindowOf(*owner), std::nullopt);
}

} // namespace
