/*
 * Exercises area selection on a real X display, reading colours back from the screen and sending
 * keys and mouse input with xdotool. A test starts a session that reports into an Outcome, waits
 * until the overlay is drawn, ends the session, and checks the report, the screen or the process's
 * memory along the way. The Outcome is declared before its session so that it outlives it.
 * Sessions that are handed a SelectionOverlays object draw in its prepared windows, which lets a
 * test follow one overlay across the end of a session.
 */
#include "capture/AreaSelectionSession.h"
#include "capture/SelectionOverlays.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenChanges.h"

#include "HiddenReleaseDelay.h"
#include "RealDisplays.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace {

using namespace RealDisplays;

// The snapshot under black at alpha 0.3.
QColor dimmed(QColor c) { return QColor(qRound(c.red() * 0.7), qRound(c.green() * 0.7), qRound(c.blue() * 0.7)); }

TEST(AreaSelectionOnTheDisplay, AScreenChangeEndsWithNothingAndClosesEveryOverlay) {
    Outcome outcome;
    auto session = sessionInto(outcome);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {700, 500}));
    // A copy of the list, taken while the session is running, because an ended session's own list
    // is empty and the loop below would then check nothing.
    const auto overlays = session->windows();
    const QPoint probe(700, 500);
    EXPECT_TRUE(TestSupport::near(rootPixel(probe), dimmed(patternAt(700, 500)), 2));

    ScreenChanges::shared().post();
    // Read straight after post() with no event processing in between, so the session has to report
    // within that call.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.last.has_value());
    for (const auto& window : overlays)
        EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(TestSupport::near(rootPixel(probe), dimmed(patternAt(700, 500)), 2));

    // The session has already ended, so a second change must not produce a second report.
    ScreenChanges::shared().post();
    EXPECT_EQ(outcome.calls, 1);
}

// Kilobytes of this process's memory that it shares with the X server,
// where Qt's X11 windows keep their drawing buffers.
qint64 sharedWithServerKb() {
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    qint64 kb = 0;
    bool shared = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's header line starts with its address range, hence the '-', and has a sixth
        // field only when the mapping has a name. The flag set here holds for the detail lines
        // that follow, up to the next header, so an Rss line counts only under a memfd or SysV
        // mapping. VmFlags lines can also have five or more fields, but their first one has no
        // '-'.
        if (fields.size() >= 5 && fields[0].contains('-'))
            shared = fields.size() > 5 && (fields[5].startsWith("/memfd:") || fields[5].startsWith("/SYSV"));
        else if (shared && fields.size() >= 2 && fields[0] == "Rss:")
            kb += fields[1].toLongLong();
    }
    return kb;
}

TEST(AreaSelectionOnTheDisplay, AReadyOverlayGivesItsDrawingBufferBackOnceHidden) {
    const HiddenReleaseDelay delay(std::chrono::milliseconds(0));
    const QSize pixels =
        QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    // Four bytes per pixel, in kilobytes: a 1280 x 800 display gives 1280 * 800 * 4 / 1024 = 4000.
    // The tests take growth below a quarter of this as no buffer and growth of at least all of it
    // as a full one, which leaves room for small unrelated mappings.
    const qint64 displayKb = qint64(pixels.width()) * pixels.height() * 4 / 1024;
    const qint64 before = sharedWithServerKb();
    SelectionOverlays overlays;
    overlays.prepare();
    EXPECT_LT(sharedWithServerKb() - before, displayKb / 4) << "a prepared overlay has no buffer";

    Outcome outcome;
    auto session = sessionInto(outcome, &overlays);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {700, 500}));
    EXPECT_GE(sharedWithServerKb() - before, displayKb) << "a shown overlay draws into a buffer of its display's size";
    session->cancel();
    session.reset();
    // qWaitFor keeps processing events between its checks, so a release that happens from the
    // event loop gets its chance to run.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return sharedWithServerKb() - before < displayKb / 4; }, TestSupport::stateDeadline))
        << "the ended session's overlay gave its buffer back";
}

// The next selection soon after draws into the buffer the last one left.
TEST(AreaSelectionOnTheDisplay, AnOverlayHiddenForAMomentKeepsItsDrawingBuffer) {
    const HiddenReleaseDelay delay(std::chrono::hours(1));
    const QSize pixels =
        QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    const qint64 displayKb = qint64(pixels.width()) * pixels.height() * 4 / 1024;
    const qint64 before = sharedWithServerKb();
    SelectionOverlays overlays;
    overlays.prepare();
    Outcome outcome;
    auto session = sessionInto(outcome, &overlays);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {700, 500}));
    session->cancel();
    session.reset();
    // Lets pending events run first, so that a buffer given back too early would show up in the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_GE(sharedWithServerKb() - before, displayKb) << "the hidden overlay still has its buffer";
}

// A ready overlay shows each session's own snapshot, never the one before.
TEST(AreaSelectionOnTheDisplay, AReusedOverlayShowsTheNewSnapshot) {
    SelectionOverlays overlays;
    overlays.prepare();
    const QPoint probe(700, 500);
    Outcome first;
    auto session = sessionInto(first, &overlays);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, first, probe));
    EXPECT_TRUE(TestSupport::near(rootPixel(probe), dimmed(patternAt(700, 500)), 2));
    const SelectionWindow* reused = session->windows()[0].get();
    session->cancel();
    session.reset();

    const QColor orange(250, 140, 20);
    std::vector<AreaSelectionSession::Surface> plain = surfaces();
    for (AreaSelectionSession::Surface& surface : plain)
        surface.image.fill(orange);
    Outcome second;
    session = sessionInto(second, &overlays, plain);
    // The same window object has to serve both sessions; otherwise the colour check below would
    // say nothing about reuse.
    EXPECT_EQ(session->windows()[0].get(), reused);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, second, probe));
    // Orange (250, 140, 20) times 0.7 is (175, 98, 14).
    EXPECT_TRUE(TestSupport::near(rootPixel(probe), dimmed(orange), 2));
    session->cancel();
}

TEST(AreaSelectionOnTheDisplay, EscapeFromTheKeyboardEndsWithNothing) {
    Outcome outcome;
    auto session = sessionInto(outcome);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {400, 300}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // The key travels through the X server, so the report arrives some time after xdotool has
    // returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, TestSupport::stateDeadline));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.last.has_value());
    EXPECT_TRUE(session->windows().empty());
}

// While the button is held the screen shows the snapshot dimmed to 0.7 and
// the dragged rectangle at full value; the release reports it in pixels.
TEST(AreaSelectionOnTheDisplay, ADragShowsTheSelectionUndimmedAndReportsItsPixels) {
    Outcome outcome;
    auto session = sessionInto(outcome);
    ASSERT_TRUE(presentAndWaitForDrawing(*session, outcome, {600, 400}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")}));
    const QPoint inside(750, 550);
    const QPoint outside(1200, 900);
    // Kept in a variable rather than asserted here, so that a failure cannot leave the test with
    // the mouse button still held down.
    const bool shown =
        QTest::qWaitFor([&] { return TestSupport::near(rootPixel(inside), patternAt(inside.x(), inside.y()), 1); },
                        TestSupport::stateDeadline);
    // Has to be read before the button goes up, because the release ends the selection and the
    // dimmed overlay goes with it.
    const QColor outsideColour = rootPixel(outside);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(shown) << testing::PrintToString(rootPixel(inside));
    EXPECT_TRUE(TestSupport::near(outsideColour, dimmed(patternAt(outside.x(), outside.y())), 2))
        << testing::PrintToString(outsideColour);

    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, TestSupport::stateDeadline));
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.last.has_value());
    EXPECT_EQ(outcome.last->surfaceIndex, 0);
    // The press happens where the pointer was at presentation, (600, 400), and the move ends at
    // (900, 700), so each side is 300 long.
    EXPECT_EQ(outcome.last->pixels, QRectF(600, 400, 300, 300));
}

} // namespace
