/*
 * Pins down how the area preview divides the screen, words its outcome and ends. The split, the
 * guides point and the status text are checked on fixed values. The sessions are driven by posted
 * screen changes and by events sent straight to their windows, and they report through a callback
 * that appends to a local list, so both the wording and the number of reports can be checked.
 */
#include "app/modes/AreaPreview.h"
#include "capture/SelectionGuidesView.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using Selection = AreaSelectionSession::Selection;

QImage testImage() {
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    return image;
}

// A started preview is given no frame, so the guides test works out the primary screen's in model
// coordinates to know where the guides belong.
QRectF mainFrame() { return ScreenSpace::current().toModel(QRectF(QGuiApplication::primaryScreen()->geometry())); }

// The negative left edge shows that the frame's origin is carried through: 1000 wide gives halves
// of 500, the second starting at -100 + 500 = 400. The guides point is the middle of the left
// half, (-100 + 250, 50 + 300) = (150, 350).
TEST(AreaPreview, SplitsTheFrameIntoTwoHalvesShowingTheWholeImage) {
    const QImage image = testImage();
    const auto surfaces = AreaPreview::surfaces(QRectF(-100, 50, 1000, 600), image);
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].frame, QRectF(-100, 50, 500, 600));
    EXPECT_EQ(surfaces[1].frame, QRectF(400, 50, 500, 600));
    EXPECT_EQ(surfaces[0].image, image);
    EXPECT_EQ(surfaces[1].image, image);
    EXPECT_EQ(AreaPreview::guidesPoint(QRectF(-100, 50, 1000, 600)), QPointF(150, 350));
}

struct StatusRow {
    std::string name;
    // No selection stands for a cancelled preview.
    std::optional<Selection> selection;
    QString text;
};

class AreaPreviewStatus : public testing::TestWithParam<StatusRow> {};

TEST_P(AreaPreviewStatus, NamesTheOutcome) {
    EXPECT_EQ(AreaPreview::statusText(GetParam().selection), GetParam().text);
}

// Surface index 1 is shown as surface 2, and a size of 37.9 by 12.2 is cut to 37 × 12, where
// rounding would give 38. The selection's origin does not appear in the text.
INSTANTIATE_TEST_SUITE_P(
    Table, AreaPreviewStatus,
    testing::Values(StatusRow{"cancelled", std::nullopt,
                              QStringLiteral("Preview: cancelled all surfaces. Clipboard unchanged.")},
                    StatusRow{"truncated_on_the_right_half", Selection{1, QRectF(3.5, 4, 37.9, 12.2)},
                              QStringLiteral("Preview: selected surface 2, 37 × 12 px. Clipboard unchanged.")},
                    StatusRow{"whole_pixels_on_the_left_half", Selection{0, QRectF(0, 0, 600, 800)},
                              QStringLiteral("Preview: selected surface 1, 600 × 800 px. Clipboard unchanged.")}),
    TestSupport::RowName());

TEST(AreaPreview, NothingWithoutAnImage) {
    EXPECT_EQ(AreaPreview::start(QImage(), false, [](const QString&) {}), nullptr);
}

// The report is expected as soon as post() returns, with no turn of the event loop, and once only
// although two windows are open.
TEST(AreaPreview, AScreenChangeEndsTheInteractivePreviewWithTheCancellation) {
    std::vector<QString> statuses;
    auto session = AreaPreview::start(testImage(), false, [&](const QString& text) { statuses.push_back(text); });
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->windows().size(), 2u);
    EXPECT_TRUE(session->windows()[0]->isVisible());
    ScreenChanges::shared().post();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], QStringLiteral("Preview: cancelled all surfaces. Clipboard unchanged."));
}

TEST(AreaPreview, GuidesPreviewKeepsItsGuidesAndEndsOnEscape) {
    std::vector<QString> statuses;
    auto session = AreaPreview::start(testImage(), true, [&](const QString& text) { statuses.push_back(text); });
    ASSERT_NE(session, nullptr);
    SelectionWindow& left = *session->windows()[0];
    ASSERT_TRUE(left.isVisible());
    const QRectF frame = mainFrame();
    // The guides point is in the frame's coordinates, while the view keeps its pointer in those of
    // its window.
    const QPointF expected = left.fromScreen(AreaPreview::guidesPoint(frame));
    SelectionView& view = *left.contentView();
    ASSERT_TRUE(view.guides().pointer().has_value());
    EXPECT_EQ(*view.guides().pointer(), expected);

    // Not presented: a Shift move reaching the overlay leaves the guides.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(left.windowHandle(), &move);
    EXPECT_EQ(*view.guides().pointer(), expected);
    // The same post ends the interactive preview; with guides it must report nothing.
    ScreenChanges::shared().post();
    EXPECT_TRUE(statuses.empty());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(&view, &escape);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], QStringLiteral("Preview: cancelled all surfaces. Clipboard unchanged."));
}

} // namespace
