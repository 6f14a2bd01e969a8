/*
 * Drives selection sessions inside the process, with made-up displays and synthetic events, to pin
 * down their life cycle: building hidden overlays, presenting, watching keys and screen changes,
 * and ending. An Outcome counts the reports, so the tests can tell one report from none or two.
 * Cancelling reports an empty result once, while destroying a running session reports nothing. The
 * remaining tests cover which display gets the keyboard and the guides, and an owner that drops
 * the session from inside its own callback.
 */
#include "capture/AreaSelectionSession.h"
#include "capture/SelectionGuidesView.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenChanges.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Session = AreaSelectionSession;

// A display at scale 1 on the origin and one at scale 2 left of it.
std::vector<Session::Surface> twoDisplays() {
    // The scale is image pixels over frame width: 200 / 200 = 1 for the first and 200 / 100 = 2
    // for the second. The negative x of the second catches code that assumes frames start at zero.
    return {{QRectF(0, 0, 200, 100), TestSupport::solidImage(200, 100, Qt::gray)},
            {QRectF(-100, 0, 100, 200), TestSupport::solidImage(200, 400, Qt::gray)}};
}

// Counts what a session reports.
struct Outcome {
    int calls = 0;
    std::optional<Session::Selection> last;
    Session::FinishCallback callback() {
        // The callback holds a pointer to this Outcome, which therefore must stay in place and
        // outlive the session; the tests declare it first for that reason.
        return [this](std::optional<Session::Selection> selection) {
            ++calls;
            last = selection;
        };
    }
};

// A plain window of the application that counts the key presses reaching it.
struct KeyWindow : QWindow {
    int keys = 0;
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

void pressEscapeOn(QWindow& window) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // sendEvent delivers at once and passes the application's event filters before the window, so
    // a key consumed on the way never reaches keyPressEvent, and the counts can be checked on the
    // next line.
    QCoreApplication::sendEvent(&window, &event);
}

MonitoredEvent shiftMoveTo(QPointF screenPoint, QObject* window) {
    MonitoredEvent event;
    event.type = MonitoredEvent::Type::mouseMoved;
    event.location = screenPoint;
    event.modifierFlags = Qt::ShiftModifier;
    event.window = window;
    return event;
}

TEST(AreaSelectionSession, BuildsOneHiddenOverlayPerDisplayOverItsFrame) {
    Outcome outcome;
    Session session(
        twoDisplays(), [] {}, outcome.callback());
    ASSERT_EQ(session.windows().size(), 2u);
    // Windows come in the order of the surfaces passed in, which lets the tests address a display
    // by its index.
    EXPECT_EQ(session.windows()[1]->frame(), QRectF(-100, 0, 100, 200));
    for (const auto& window : session.windows()) {
        EXPECT_FALSE(window->isVisible());
        ASSERT_NE(window->contentView(), nullptr);
        EXPECT_EQ(window->contentView()->size(), window->frame().size().toSize());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        // Showing the overlay must not take activation away from the window the user was working
        // in.
        EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(window->contentView()->cursor().shape(), Qt::CrossCursor);
    }
    session.cancel();
}

TEST(AreaSelectionSession, EscapeThroughTheMonitorIsConsumedAndEndsWithNothing) {
    Outcome outcome;
    Session session(
        twoDisplays(), [] {}, outcome.callback());
    session.present(Qt::NoModifier, {10, 10});
    KeyWindow other;
    pressEscapeOn(other);
    EXPECT_EQ(other.keys, 0);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.last.has_value());
    EXPECT_TRUE(session.windows().empty());
    // After the session has ended the same key has to get through to the window, which shows that
    // the watching stopped.
    pressEscapeOn(other);
    EXPECT_EQ(other.keys, 1);
    EXPECT_EQ(outcome.calls, 1);
}

TEST(AreaSelectionSession, DestroyingAPresentedSessionStopsWatchingAndCallsNothing) {
    Outcome outcome;
    auto session = std::make_unique<Session>(
        twoDisplays(), [] {}, outcome.callback());
    session->present(Qt::NoModifier, {10, 10});
    QPointer<SelectionView> key = session->windows()[0]->contentView();
    ASSERT_EQ(QWidget::keyboardGrabber(), key.data());
    session.reset();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    KeyWindow other;
    pressEscapeOn(other);
    // Together with the key above, this tries both ways in which a running session could still be
    // ended from outside; neither may report anything now.
    ScreenChanges::shared().post();
    EXPECT_EQ(other.keys, 1);
    EXPECT_EQ(outcome.calls, 0);
}

TEST(AreaSelectionSession, KeyOverlayIsTheDisplayUnderThePointer) {
    Outcome outcome;
    Session session(
        twoDisplays(), [] {}, outcome.callback());
    // The point (-50, 150) is inside the second frame only, which spans x from -100 to 0 and y
    // from 0 to 200.
    session.present(Qt::NoModifier, {-50, 150});
    EXPECT_EQ(QWidget::keyboardGrabber(), session.windows()[1]->contentView());
    session.cancel();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(AreaSelectionSession, PresentingTwiceOrAfterTheEndDoesNothing) {
    Outcome outcome;
    Session session(
        twoDisplays(), [] {}, outcome.callback());
    session.present(Qt::NoModifier, {10, 10});
    // Had this second call been taken up, the held Shift would have left the session waiting for
    // its release.
    session.present(Qt::ShiftModifier, {10, 10});
    EXPECT_FALSE(session.waitingForInitialShiftRelease());
    session.cancel();
    const auto former = session.windows();
    session.present(Qt::NoModifier, {10, 10});
    EXPECT_TRUE(session.windows().empty());
    ScreenChanges::shared().post();
    EXPECT_EQ(outcome.calls, 1);
}

TEST(AreaSelectionSession, WithoutDisplaysNothingIsShownAndOnlyCancelEnds) {
    Outcome outcome;
    Session session(
        {}, [] {}, outcome.callback());
    session.present(Qt::NoModifier, {10, 10});
    // With no displays, presenting does not start the watch for screen changes, so this goes
    // unnoticed and the session stays open until it is cancelled.
    ScreenChanges::shared().post();
    EXPECT_EQ(outcome.calls, 0);
    session.cancel();
    session.cancel();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.last.has_value());
}

TEST(AreaSelectionSession, GuideUseIsReportedOnceHoweverOftenTheyMove) {
    Outcome outcome;
    Session session(
        twoDisplays(), [] {}, outcome.callback());
    int uses = 0;
    session.onGuidesUsed = [&] { ++uses; };
    SelectionWindow& first = *session.windows()[0];
    SelectionWindow& second = *session.windows()[1];
    session.updateGuides(Qt::AltModifier, {20, 20});
    EXPECT_EQ(uses, 0);
    // The points go from the first display to the second and back. Each one shows the guides
    // through a monitored Shift move and then updates them without a modifier, so the single
    // report has to survive both hiding and changing displays.
    for (QPointF point : {QPointF(20, 20), QPointF(-50, 20), QPointF(30, 30)}) {
        session.handleMonitoredEvent(shiftMoveTo(point, &first));
        session.updateGuides(Qt::NoModifier, point);
    }
    EXPECT_EQ(uses, 1);
    session.updateGuides(Qt::ShiftModifier, {-50, 20});
    ASSERT_TRUE(second.contentView()->guides().pointer().has_value());
    // In the view's coordinates x runs from the frame's left edge, -50 + 100 = 50, and y comes out
    // as the height less the screen's y, 200 - 20 = 180.
    EXPECT_EQ(*second.contentView()->guides().pointer(), QPointF(50, 180));
    EXPECT_FALSE(first.contentView()->guides().pointer().has_value());
    EXPECT_TRUE(session.didUseGuides());
    session.cancel();
}

// The left display's maximum x edge belongs to the display right of it; its
// minimum x edge belongs to it.
TEST(AreaSelectionSession, DisplaysHoldTheirMinimumEdgesOnly) {
    Outcome outcome;
    Session session(
        {{QRectF(0, 0, 200, 100), TestSupport::solidImage(200, 100, Qt::gray)},
         {QRectF(200, 0, 100, 100), TestSupport::solidImage(100, 100, Qt::gray)}},
        [] {}, outcome.callback());
    const SelectionGuidesView& left = session.windows()[0]->contentView()->guides();
    const SelectionGuidesView& right = session.windows()[1]->contentView()->guides();
    // x = 200 is the left frame's maximum edge and the right one's minimum. QRectF::contains
    // accepts points on either edge, so that test alone would put the pointer on both displays.
    session.updateGuides(Qt::ShiftModifier, {200, 50});
    EXPECT_FALSE(left.pointer().has_value());
    ASSERT_TRUE(right.pointer().has_value());
    EXPECT_EQ(*right.pointer(), QPointF(0, 50));
    session.updateGuides(Qt::ShiftModifier, {0, 50});
    EXPECT_FALSE(right.pointer().has_value());
    ASSERT_TRUE(left.pointer().has_value());
    EXPECT_EQ(*left.pointer(), QPointF(0, 50));
    session.cancel();
}

TEST(AreaSelectionSession, OwnerMayReleaseTheSessionFromItsFinishCallback) {
    std::unique_ptr<Session> session;
    int calls = 0;
    session = std::make_unique<Session>(
        twoDisplays(), [] {},
        [&](std::optional<Session::Selection> selection) {
            ++calls;
            EXPECT_EQ(selection->surfaceIndex, 1);
            // Comes last in the callback, because destroying the session can also destroy the
            // function object that is running, and its captures with it. The counter lives in the
            // test body and stays valid.
            session.reset();
        });
    SelectionView& view = *session->windows()[1]->contentView();
    // No move event is sent between the two: the release point alone has to complete the drag from
    // (10, 10) to (50, 50). The release is also the last use of the view, since it leads to the
    // session's destruction.
    for (auto [type, point] : {std::pair{QEvent::MouseButtonPress, QPointF(10, 10)},
                               std::pair{QEvent::MouseButtonRelease, QPointF(50, 50)}}) {
        QMouseEvent event(type, point, point, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(session);
    // Carries out any deletions queued with deleteLater() now, so that objects left by the session
    // are destroyed within this test and not during a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
