/*
 * Drives a SelectionView with synthetic mouse and key events and checks what it reports, draws and
 * repaints. Gestures arrive in view points and come out through onFinish as a rectangle in
 * snapshot pixels, or as nullopt when nothing was selected. Drawing is checked by rendering the
 * view into an image and reading single pixels, which needs no shown window. The crosshair guides,
 * a view of their own reached through guides(), are tested in the same way. Only the repaint tests
 * show the view, since they record which regions the system asks to be painted.
 */
#include "capture/SelectionView.h"
#include "capture/SelectionGuidesView.h"
#include "document/Geometry.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QtCore/qtestsupport_core.h>
#include <QtGui/qtestsupport_gui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

QImage snapshot(int width, int height, QColor colour = QColor(200, 100, 50)) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(colour);
    return image;
}

// A move has no causing button but keeps the left one held, so it counts as a drag. sendEvent
// delivers at once, so a report has arrived by the time this returns.
void sendMouse(QWidget& view, QEvent::Type type, QPointF point) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, view.mapToGlobal(point), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void sendKey(QWidget& view, int key, const QString& text) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&view, &event);
}

// Records every report of a view.
struct Reports {
    // The length counts the reports, and a nullopt entry is a report that nothing was selected,
    // which differs from no report at all.
    std::vector<std::optional<QRectF>> seen;
    explicit Reports(SelectionView& view) {
        // The view keeps a pointer to this object, so it must stay in place for as long as the
        // view may report.
        view.onFinish = [this](std::optional<QRectF> pixels) { seen.push_back(pixels); };
    }
};

struct GestureRow {
    std::string name;
    // The view's size in points against the snapshot's in pixels sets the scale, for example 300
    // pixels over 200 points is 1.5. Positions in a row are in points, the reported rectangle in
    // pixels.
    QSizeF points;
    QSize pixels;
    // Left empty, the button is released without having been pressed, which must still end in one
    // report.
    std::optional<QPointF> pressAt;
    std::vector<QPointF> dragsTo;
    QPointF releaseAt;
    std::optional<QRectF> reported;
};

class SelectionViewGestures : public testing::TestWithParam<GestureRow> {};

TEST_P(SelectionViewGestures, ReportOnceInImagePixels) {
    const GestureRow& row = GetParam();
    SelectionView view(snapshot(row.pixels.width(), row.pixels.height()), row.points);
    Reports reports(view);
    if (row.pressAt) sendMouse(view, QEvent::MouseButtonPress, *row.pressAt);
    for (QPointF point : row.dragsTo)
        sendMouse(view, QEvent::MouseMove, point);
    sendMouse(view, QEvent::MouseButtonRelease, row.releaseAt);
    // Must hold before seen[0] is read; a gesture that reports twice fails here too.
    ASSERT_EQ(reports.seen.size(), 1u);
    ASSERT_EQ(reports.seen[0].has_value(), row.reported.has_value());
    if (row.reported)
        EXPECT_TRUE(sameRect(*reports.seen[0], *row.reported)) << testing::PrintToString(*reports.seen[0]);
}

// At scale two, (10, 15) to (40, 55) is 30 by 40 points and gives (20, 30, 60, 80). The clipped
// row ends at (180, 300) on a view of 100 by 200 points, so its end moves to (100, 200); the 50 by
// 150 points left from (50, 50) double to 100 by 300. The upwards row shows that the release point
// counts, not the last drag. A drag 180 points wide but 1.5 high still reports nothing, so width
// alone does not make a selection.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionViewGestures,
    testing::Values(
        GestureRow{
            "press_release_one_to_one", {200, 100}, {200, 100}, QPointF(10, 15), {}, {40, 55}, QRectF(10, 15, 30, 40)},
        GestureRow{"press_release_at_scale_two",
                   {100, 200},
                   {200, 400},
                   QPointF(10, 15),
                   {},
                   {40, 55},
                   QRectF(20, 30, 60, 80)},
        GestureRow{"upwards_drag_is_standardised",
                   {200, 100},
                   {200, 100},
                   QPointF(40, 55),
                   {QPointF(30, 30)},
                   {10, 15},
                   QRectF(10, 15, 30, 40)},
        GestureRow{"clipped_to_the_display",
                   {100, 200},
                   {200, 400},
                   QPointF(50, 50),
                   {},
                   {180, 300},
                   QRectF(100, 100, 100, 300)},
        GestureRow{"fractional_scale_not_rounded",
                   {200, 100},
                   {300, 150},
                   QPointF(1, 1),
                   {},
                   {4, 4},
                   QRectF(1.5, 1.5, 4.5, 4.5)},
        GestureRow{"click_without_drag", {200, 100}, {200, 100}, QPointF(4, 4), {}, {4, 4}, std::nullopt},
        GestureRow{"drag_one_and_a_half_points_high",
                   {200, 100},
                   {200, 100},
                   QPointF(10, 10),
                   {QPointF(150, 11.5)},
                   {190, 11.5},
                   std::nullopt},
        GestureRow{"release_without_press", {200, 100}, {200, 100}, std::nullopt, {}, {40, 55}, std::nullopt}),
    TestSupport::RowName());

TEST(SelectionView, EscapeReportsNothingAndOtherKeysAreIgnored) {
    SelectionView view(snapshot(200, 100), {200, 100});
    Reports reports(view);
    // Starts a selection first, so that Escape is shown to abandon a gesture under way and the
    // letter to leave it alone.
    sendMouse(view, QEvent::MouseButtonPress, {10, 10});
    sendKey(view, Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(reports.seen.empty());
    sendKey(view, Qt::Key_Escape, QStringLiteral("\x1b"));
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_FALSE(reports.seen[0].has_value());
}

// onFinish is left unset, so the release has nobody to tell and must not call it. The selection
// can still be read afterwards.
TEST(SelectionView, WithoutAReceiverAValidDragReportsNothing) {
    SelectionView view(snapshot(200, 100), {200, 100});
    sendMouse(view, QEvent::MouseButtonPress, {10, 10});
    sendMouse(view, QEvent::MouseButtonRelease, {60, 60});
    EXPECT_TRUE(view.selection().has_value());
    EXPECT_FALSE(view.onFinish);
}

TEST(SelectionView, AcceptsTheFirstClickAndTheGuidesNeverTakeThePointer) {
    SelectionView view(snapshot(200, 100), {200, 100});
    EXPECT_TRUE(view.acceptsFirstMouse());
    // childAt() passes over children that are transparent to the mouse, so null at both corners
    // and in between means that a click lands on the view itself.
    for (QPoint point : {QPoint(0, 0), QPoint(30, 40), QPoint(199, 99)})
        EXPECT_EQ(view.childAt(point), nullptr);
}

TEST(SelectionView, OnDrawRunsOnceAfterTheFirstDrawing) {
    SelectionView view(snapshot(200, 100), {200, 100});
    int draws = 0;
    view.onDraw = [&] { ++draws; };
    QImage target(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Rendering into an image runs the paint code at once, so the count is right as soon as this
    // returns. The second rendering must not call onDraw again.
    view.render(&target);
    EXPECT_EQ(draws, 1);
    view.render(&target);
    EXPECT_EQ(draws, 1);
}

// The snapshot dimmed to 0.7 outside the selection, at full value inside it,
// a white outline around it, and the hint in white; the snapshot untouched.
TEST(SelectionView, DrawsTheDimmedSnapshotAndTheUndimmedOutlinedSelection) {
    const QImage image = snapshot(400, 200);
    SelectionView view(image, {400, 200});
    // Corners at half points put a one-pixel line on whole pixels: a top edge at y = 120.5 fills
    // row 120 and a left edge at x = 100.5 fills column 100, the places sampled below. On a whole
    // coordinate the line would be spread over two pixels and not be pure white.
    sendMouse(view, QEvent::MouseButtonPress, {100.5, 120.5});
    sendMouse(view, QEvent::MouseMove, {300.5, 180.5});
    QImage drawn(400, 200, QImage::Format_ARGB32_Premultiplied);
    view.render(&drawn);
    // The snapshot's (200, 100, 50) times 0.7.
    const QColor dimmed(140, 70, 35);
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 390, 110), dimmed, 2))
        << testing::PrintToString(TestSupport::pixel(drawn, 390, 110));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 200, 150), QColor(200, 100, 50), 1))
        << testing::PrintToString(TestSupport::pixel(drawn, 200, 150));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 200, 120), Qt::white, 1))
        << testing::PrintToString(TestSupport::pixel(drawn, 200, 120));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 100, 150), Qt::white, 1))
        << testing::PrintToString(TestSupport::pixel(drawn, 100, 150));
    // Letter shapes depend on the font, so the test counts nearly white pixels where the hint
    // stands rather than naming any. The dimmed snapshot is far too dark to be counted.
    int whiteInHint = 0;
    for (int y = 28; y < 50; ++y)
        for (int x = 28; x < 200; ++x)
            whiteInHint += TestSupport::pixel(drawn, x, y).lightness() > 240;
    EXPECT_GT(whiteInHint, 20);
    EXPECT_EQ(image, snapshot(400, 200));
}

// Over a white window the dimming alone leaves white text at under 2:1; the
// plate under the hint keeps every pixel around its letters dark.
TEST(SelectionView, TheHintReadsOverAWhiteWindow) {
    SelectionView view(snapshot(800, 200, Qt::white), {800, 200});
    QImage drawn(800, 200, QImage::Format_ARGB32_Premultiplied);
    view.render(&drawn);
    const QRect plate = SelectionView::hintPlate().toAlignedRect();
    ASSERT_LE(plate.right(), 800);
    // The plate's inner margin, inside its rounded corners.
    int lightest = 0;
    // Samples rows 3 pixels inside the top and bottom edges, where the plate shows without
    // letters, and skips 8 pixels at either end.
    for (int x = plate.left() + 8; x < plate.right() - 8; ++x)
        for (int y : {plate.top() + 3, plate.bottom() - 3})
            lightest = std::max(lightest, TestSupport::pixel(drawn, x, y).lightness());
    // White dimmed to 0.7 has a lightness of about 178, so this bound cannot be met without the
    // plate.
    EXPECT_LT(lightest, 90);
    int whiteInHint = 0;
    // QRect's right() and bottom() are the last column and row inside it, hence the inclusive
    // loops.
    for (int y = plate.top(); y <= plate.bottom(); ++y)
        for (int x = plate.left(); x <= plate.right(); ++x)
            whiteInHint += TestSupport::pixel(drawn, x, y).lightness() > 240;
    EXPECT_GT(whiteInHint, 20);
}

TEST(SelectionGuidesView, UpdateStoresTheExactPointInsideTheBoundsOnly) {
    // The snapshot has twice as many pixels as the view has points, so a bounds check made in
    // pixels would wrongly accept (100, 10).
    SelectionView view(snapshot(200, 400), {100, 200});
    SelectionGuidesView& guides = view.guides();
    guides.update(QPointF(30, 40));
    ASSERT_TRUE(guides.pointer().has_value());
    EXPECT_EQ(guides.pointer()->x(), 30.0);
    EXPECT_EQ(guides.pointer()->y(), 40.0);
    guides.update(QPointF(30.25, 40.75));
    EXPECT_EQ(guides.pointer()->x(), 30.25);
    EXPECT_EQ(guides.pointer()->y(), 40.75);
    // The first two lie exactly on the right and bottom bounds, which count as outside, whereas
    // (0, 0) below counts as inside.
    for (QPointF outside : {QPointF(100, 10), QPointF(10, 200), QPointF(-0.5, 10), QPointF(10, -1)}) {
        // Puts a valid pointer back first, so that the empty result comes from the outside point
        // and not from the round before.
        guides.update(QPointF(10, 10));
        guides.update(outside);
        EXPECT_FALSE(guides.pointer().has_value()) << testing::PrintToString(outside);
    }
    guides.update(QPointF(0, 0));
    EXPECT_TRUE(guides.pointer().has_value());
    guides.update(std::nullopt);
    EXPECT_FALSE(guides.pointer().has_value());
}

// One white device pixel through the pointer, a dark pixel on each side, the
// dimmed snapshot beyond; never in the snapshot itself.
TEST(SelectionGuidesView, DrawsSnappedLinesOnScreenOnly) {
    const QImage image = snapshot(200, 100);
    SelectionView view(image, {200, 100});
    // The lines snap down to column 30 and row 40. Rounding 40.7 to the nearest would give row 41,
    // which has to be the dark edge.
    view.guides().update(QPointF(30.4, 40.7));
    QImage drawn(200, 100, QImage::Format_ARGB32_Premultiplied);
    view.render(&drawn);
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 30, 80), Qt::white, 1));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 150, 40), Qt::white, 1));
    for (QPoint edge : {QPoint(29, 80), QPoint(31, 80), QPoint(150, 39), QPoint(150, 41)})
        EXPECT_LT(TestSupport::pixel(drawn, edge.x(), edge.y()).lightness(), 40)
            << testing::PrintToString(QPointF(edge));
    // Three columns left of the line, past its dark edge, the snapshot shows with nothing but the
    // dimming.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(drawn, 27, 80), QColor(140, 70, 35), 2));
    EXPECT_EQ(image, snapshot(200, 100));
}

// Collects the regions painted on a shown widget.
struct PaintRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        // Regions add up over several paint events until reset() clears them. Returning false lets
        // the widget paint as usual.
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// Shows the view at one pixel per point and watches the view and its guides separately, so that a
// test can tell which of the two was repainted. The filters go in after the window is exposed, and
// settle() then works off what is still pending.
class ShownSelectionView : public testing::Test {
protected:
    void SetUp() override {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.windowHandle(), TestSupport::stateDeadline));
        view.guides().installEventFilter(&guidesPaint);
        view.installEventFilter(&viewPaint);
        settle();
    }
    void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void reset() {
        // Pending repaints are delivered before the records are cleared; otherwise they would be
        // counted as caused by the next step.
        settle();
        guidesPaint.painted = {};
        viewPaint.painted = {};
    }

    SelectionView view{snapshot(800, 600), {800, 600}};
    PaintRecorder guidesPaint;
    PaintRecorder viewPaint;
};

TEST_F(ShownSelectionView, MovingTheGuidesRepaintsOnlyTheirBands) {
    view.guides().update(QPointF(100, 200));
    reset();
    view.guides().update(QPointF(300, 400));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guidesPaint.painted.isEmpty(); }, TestSupport::stateDeadline));
    // The first two points lie on the old lines, which must be erased, and the last two on the new
    // ones. Of the points below, (104, 10) is only four pixels from the old vertical line and so
    // limits how wide a band may be.
    for (QPoint inBand : {QPoint(100, 10), QPoint(10, 200), QPoint(300, 590), QPoint(790, 400)})
        EXPECT_TRUE(guidesPaint.painted.contains(inBand)) << testing::PrintToString(QPointF(inBand));
    for (QPoint outside : {QPoint(50, 50), QPoint(200, 300), QPoint(700, 500), QPoint(104, 10)})
        EXPECT_FALSE(guidesPaint.painted.contains(outside)) << testing::PrintToString(QPointF(outside));
    EXPECT_FALSE(viewPaint.painted.contains(QPoint(200, 300)));

    reset();
    // Setting the same point again changes nothing and must cause no painting.
    view.guides().update(QPointF(300, 400));
    settle();
    EXPECT_TRUE(guidesPaint.painted.isEmpty());
}

TEST_F(ShownSelectionView, DraggingRepaintsOnlyWhatChanged) {
    sendMouse(view, QEvent::MouseButtonPress, {100, 100});
    sendMouse(view, QEvent::MouseMove, {400, 300});
    reset();
    // The right edge moves from 400 to 420. That uncovers the strip holding (410, 200) and
    // lengthens the top outline through (250, 100), whereas (250, 200) was inside the selection
    // before and after, and (600, 500) outside it both times.
    sendMouse(view, QEvent::MouseMove, {420, 300});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewPaint.painted.isEmpty(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(viewPaint.painted.contains(QPoint(410, 200)));
    EXPECT_TRUE(viewPaint.painted.contains(QPoint(250, 100)));
    EXPECT_FALSE(viewPaint.painted.contains(QPoint(250, 200)));
    EXPECT_FALSE(viewPaint.painted.contains(QPoint(600, 500)));
}

} // namespace
