/*
 * Runs area selection across two real displays, checking that each gets its own overlay and that a
 * drag is reported against the display it took place on. Both tests present with the pointer on
 * the first display and wait for drawing, then end the session through a screen change or an
 * xdotool drag. The expected numbers depend on the fixture's layout.
 */
#include "capture/AreaSelectionSession.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenChanges.h"

#include "RealDisplays.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace {

using namespace RealDisplays;

// The fixture: 1280 x 800 at the origin and 1024 x 768 right of it.
qint64 indexOfScreenAt(QPoint position) {
    // Gives -1 when no screen contains the position, since indexOf then looks for a null pointer.
    return QGuiApplication::screens().indexOf(QGuiApplication::screenAt(position));
}

TEST(AreaSelectionOnTwoDisplays, OneOverlayPerDisplayAllClosedByAScreenChange) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    Outcome outcome;
    auto session = sessionInto(outcome);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {100, 100}));
    const auto overlays = session->windows();
    ASSERT_EQ(overlays.size(), 2u);
    for (const auto& window : overlays)
        EXPECT_TRUE(window->isVisible());
    ScreenChanges::shared().post();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.last.has_value());
    for (const auto& window : overlays)
        EXPECT_FALSE(window->isVisible());
}

TEST(AreaSelectionOnTwoDisplays, ADragOnTheSecondDisplayReportsItsIndexAndPixels) {
    Outcome outcome;
    auto session = sessionInto(outcome);
    // Presented with the pointer on the primary display, so the other overlay
    // is not the key one when the drag starts.
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {100, 100}));
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1400"), QStringLiteral("100"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("1500"),
                 QStringLiteral("250"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, TestSupport::stateDeadline));
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.last.has_value());
    EXPECT_EQ(outcome.last->surfaceIndex, indexOfScreenAt({1400, 100}));
    // Pixels count from the second display's own corner at x = 1280: 1400 - 1280 = 120 across and
    // 100 down, then 1500 - 1400 = 100 wide and 250 - 100 = 150 high.
    EXPECT_EQ(outcome.last->pixels, QRectF(120, 100, 100, 150));
    EXPECT_TRUE(session->windows().empty());
}

} // namespace
