/*
 * Checks how a pool of selection windows, one per display, is lent to area selection sessions and
 * taken back. Sessions are built over the pool, presented, cancelled or destroyed, and QPointers
 * then tell whether a window lived on or was deleted. Deletion is deferred, so the tests call
 * settle() before they look. A display change is simulated through ScreenChanges, which reaches
 * the pool and the open session alike.
 */
#include "capture/SelectionOverlays.h"

#include "capture/AreaSelectionSession.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "document/Geometry.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Session = AreaSelectionSession;

// The frames are in model coordinates, as sessions and overlays use them. The order is that of the
// screens, and the tests rely on it when they match surfaces[0] with ready()[0].
std::vector<Session::Surface> everyDisplay() {
    std::vector<Session::Surface> surfaces;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size();
        surfaces.push_back({ScreenSpace::current().toModel(QRectF(screen->geometry())),
                            TestSupport::solidImage(size.width(), size.height(), Qt::gray)});
    }
    return surfaces;
}

std::unique_ptr<Session> sessionOver(SelectionOverlays& overlays,
                                     const std::vector<Session::Surface>& surfaces = everyDisplay()) {
    return std::make_unique<Session>(
        surfaces, [] {}, [](auto) {}, &overlays);
}

// Runs what was queued, releases of windows included.
void settle() {
    QCoreApplication::processEvents();
    // processEvents() called outside a running event loop leaves deferred deletions waiting, so
    // they are delivered explicitly. Without this the isNull() checks on released windows would
    // fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SelectionOverlays, OnePreparedOverlayPerDisplayServesEverySessionInTurn) {
    SelectionOverlays overlays;
    overlays.prepare();
    const std::vector<Session::Surface> surfaces = everyDisplay();
    ASSERT_EQ(overlays.ready().size(), surfaces.size());
    ASSERT_FALSE(surfaces.empty());
    EXPECT_TRUE(sameRect(overlays.ready()[0]->frame(), surfaces[0].frame));
    EXPECT_FALSE(overlays.ready()[0]->isVisible());
    // A QPointer turns null when its window is deleted, so a later match proves that the same
    // window was reused, not a new one at the same address.
    const QPointer<SelectionWindow> ready = overlays.ready()[0].get();

    auto first = sessionOver(overlays);
    EXPECT_EQ(first->windows()[0].get(), ready.data());
    const QPointer<SelectionView> firstView = first->windows()[0]->contentView();
    first->present(Qt::NoModifier, surfaces[0].frame.center());
    EXPECT_TRUE(ready->isVisible());
    first->cancel();
    // The window has to outlast the session while the view showing its snapshot goes, so that no
    // old picture is left for the next session.
    first.reset();
    settle();

    ASSERT_FALSE(ready.isNull()) << "the pool keeps its overlay";
    EXPECT_FALSE(ready->isVisible());
    EXPECT_EQ(ready->contentView(), nullptr);
    EXPECT_TRUE(firstView.isNull()) << "the snapshot's view went with the session";
    auto second = sessionOver(overlays);
    EXPECT_EQ(second->windows()[0].get(), ready.data());
    ASSERT_NE(second->windows()[0]->contentView(), nullptr);
    second->cancel();
}

TEST(SelectionOverlays, AnOverlayInUseIsNotHandedOutTwice) {
    SelectionOverlays overlays;
    overlays.prepare();
    auto first = sessionOver(overlays);
    auto second = sessionOver(overlays);
    // The pool's window is taken by the first session, so the second gets one that the pool does
    // not keep.
    const QPointer<SelectionWindow> extra = second->windows()[0].get();
    EXPECT_EQ(first->windows()[0], overlays.ready()[0]);
    EXPECT_NE(extra.data(), first->windows()[0].get());

    // Neither session object is destroyed before the checks, so cancelling alone must release the
    // extra window.
    second->cancel();
    first->cancel();
    settle();
    EXPECT_TRUE(extra.isNull()) << "an overlay made for one session goes with it";
    EXPECT_EQ(overlays.ready().size(), everyDisplay().size());
}

TEST(SelectionOverlays, AFrameOfNoDisplayGetsAnOverlayOfItsOwn) {
    SelectionOverlays overlays;
    overlays.prepare();
    // A frame of 120 by 80 stands for an area that no display has, so no prepared overlay fits it.
    auto session = sessionOver(overlays, {{QRectF(0, 0, 120, 80), TestSupport::solidImage(120, 80, Qt::gray)}});
    ASSERT_EQ(session->windows().size(), 1u);
    EXPECT_TRUE(sameRect(session->windows()[0]->frame(), QRectF(0, 0, 120, 80)));
    for (const auto& ready : overlays.ready())
        EXPECT_NE(ready, session->windows()[0]);
    session->cancel();
}

TEST(SelectionOverlays, ADisplayChangeMakesThemAgainAndRetiresTheOldOnesOnceReleased) {
    SelectionOverlays overlays;
    overlays.prepare();
    const QPointer<SelectionWindow> idle = overlays.ready()[0].get();
    auto open = sessionOver(overlays);
    open->present(Qt::NoModifier, everyDisplay()[0].frame.center());
    const QPointer<SelectionWindow> held = open->windows()[0].get();
    // Makes sure that the session really holds the pool's window; otherwise its deletion below
    // would say nothing about windows in use.
    ASSERT_EQ(held.data(), idle.data());

    // The session still holds the old window when the change arrives. It has to end and let go
    // before the window can be deleted, while the pool already makes its replacements.
    ScreenChanges::shared().post();
    EXPECT_TRUE(open->isFinished()) << "the change ends the open session";
    settle();
    EXPECT_TRUE(held.isNull()) << "the session released the old overlay, which the pool no longer keeps";
    ASSERT_EQ(overlays.ready().size(), everyDisplay().size());
    EXPECT_TRUE(sameRect(overlays.ready()[0]->frame(), everyDisplay()[0].frame));

    auto next = sessionOver(overlays);
    EXPECT_EQ(next->windows()[0], overlays.ready()[0]);
    next->cancel();
}

// The pool makes windows again only if prepare() was called before; a display change alone must
// not fill it.
TEST(SelectionOverlays, WithoutPreparationADisplayChangeMakesNone) {
    SelectionOverlays overlays;
    ScreenChanges::shared().post();
    settle();
    EXPECT_TRUE(overlays.ready().empty());
}

TEST(SelectionOverlays, ASessionDestroyedWhileShownHandsItsOverlayBackClosedAndEmpty) {
    SelectionOverlays overlays;
    overlays.prepare();
    auto session = sessionOver(overlays);
    session->present(Qt::NoModifier, everyDisplay()[0].frame.center());
    const QPointer<SelectionWindow> window = session->windows()[0].get();
    ASSERT_TRUE(window->isVisible());

    // Destroyed without cancel(), so the destructor itself must hide the window, empty it and give
    // up the keyboard. A grab left behind would keep key presses from other widgets.
    session.reset();
    settle();
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->contentView(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

} // namespace
