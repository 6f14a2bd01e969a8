/*
 * Checks how a selection's size is written in pixels or points, and how zooming to a selection
 * picks its scale. The formatter is tested directly with plain numbers; the label and the zoom run
 * through a full delegate with its window and canvas. Those tests set a selection, then refresh or
 * perform a command, and compare the label, the zoom or the last recorded event.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"
#include "editor/SelectionMeasure.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Width and height are in pixels. The scale is pixels per point and affects the text only when
// points is true.
struct SizeRow {
    std::string name;
    bool points;
    double width;
    double height;
    double scale;
    QString text;
};

class SizeText : public testing::TestWithParam<SizeRow> {};

TEST_P(SizeText, FormatsWholeAndHalfNumbers) {
    const SizeRow& row = GetParam();
    EXPECT_EQ(SelectionMeasure::selectionSizeText(row.points, row.width, row.height, row.scale), row.text);
}

// Points are pixels divided by the scale, with at most one decimal and no trailing zero: 300 / 2
// gives 150, 151 / 2 gives 75.5 and 100 / 3 gives 33.3.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeText,
                         testing::Values(SizeRow{"pixels", false, 300, 151, 2, QStringLiteral("300 × 151 px")},
                                         SizeRow{"points", true, 300, 151, 2, QStringLiteral("150 × 75.5 pt")},
                                         SizeRow{"halves", true, 101, 51, 2, QStringLiteral("50.5 × 25.5 pt")},
                                         SizeRow{"scale_one", true, 300, 151, 1, QStringLiteral("300 × 151 pt")},
                                         SizeRow{"thirds", true, 100, 100, 3, QStringLiteral("33.3 × 33.3 pt")}),
                         TestSupport::RowName());

// An editor window over a 400 × 300 pixel image at two pixels per point.
struct Measuring {
    Measuring() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        delegate.session().canvas()->setDocument(
            std::make_shared<CaptureDocument>(TestSupport::solidImage(400, 300), 2));
    }
    QString label() const { return delegate.session().controls().measurementLabel->text(); }

    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    CanvasView& canvas = *delegate.session().canvas();
};

TEST(SelectionLabel, FollowsTheSelectionAndTheUnits) {
    Measuring run;
    run.delegate.session().refreshEditor();
    EXPECT_EQ(run.label(), QStringLiteral("No selection"));
    EXPECT_FALSE(run.delegate.session().controls().zoomSelectionButton->isEnabled());
    run.canvas.setSelection(QRectF(10, 10, 120, 80));
    run.delegate.session().refreshEditor();
    EXPECT_EQ(run.label(), QStringLiteral("Selection: 120 × 80 px"));
    EXPECT_TRUE(run.delegate.session().controls().zoomSelectionButton->isEnabled());
    run.delegate.session().controls().measurementUnits->setCurrentIndex(1);
    // The command updates the label without a separate refresh: 120 × 80 px at scale 2 becomes 60
    // × 40 pt. It must also report the changed preference as the last event.
    run.delegate.commands.perform(Command::changeMeasurementUnits);
    EXPECT_EQ(run.label(), QStringLiteral("Selection: 60 × 40 pt"));
    const auto events = run.fixture.harness.withoutSessions();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, QStringLiteral("settings:preference_update"));
    EXPECT_EQ(events.last().properties.value(QStringLiteral("preference_name")), QStringLiteral("measurement_points"));
    EXPECT_EQ(events.last().properties.value(QStringLiteral("is_enabled")), true);
    // Without a document the label is empty, which differs from the No selection shown for a
    // document with nothing selected.
    run.canvas.setDocument(nullptr);
    run.delegate.session().refresh().selectionLabel();
    EXPECT_EQ(run.label(), QString());
}

TEST(ZoomSelection, FillsTheViewportAndLeavesTheDocument) {
    Measuring run;
    // The scroll bars' size is added on top, so about 1048 × 648 is left for the viewport even if
    // they take up room.
    run.delegate.session().controls().scroll->resize(
        1048 + run.delegate.session().controls().scroll->verticalScrollBar()->sizeHint().width(),
        648 + run.delegate.session().controls().scroll->horizontalScrollBar()->sizeHint().height());
    const QSize viewport = run.delegate.session().controls().scroll->viewport()->size();
    run.canvas.setSelection(QRectF(300, 250, 100, 50));
    const quint64 revision = run.canvas.document()->revision();
    run.delegate.commands.perform(Command::zoomSelection);
    // 48 pixels of each dimension stay free, and the tighter direction wins. With a 1048 × 648
    // viewport that is 1000 / 100 = 10 against 600 / 50 = 12, so the limit of 8 applies here.
    const double expected = std::min((viewport.width() - 48) / 100.0, (viewport.height() - 48) / 50.0);
    EXPECT_DOUBLE_EQ(run.canvas.zoom(), std::min(expected, 8.0));
    EXPECT_EQ(run.canvas.document()->revision(), revision);
    EXPECT_EQ(run.fixture.harness.withoutSessions().last().name, QStringLiteral("editor:viewport_update"));
}

TEST(ZoomSelection, UsesOnlyThePartInsideTheImage) {
    Measuring run;
    run.canvas.setDocument(std::make_shared<CaptureDocument>(TestSupport::solidImage(400, 300)));
    run.delegate.session().controls().scroll->resize(700, 500);
    const QSize viewport = run.delegate.session().controls().scroll->viewport()->size();
    // The rectangle reaches x 550 and y 450, but the image ends at 400 and 300, leaving 50 × 50 to
    // fit. Fitting all 200 × 200 would give a zoom four times smaller.
    run.canvas.setSelection(QRectF(350, 250, 200, 200));
    run.delegate.commands.perform(Command::zoomSelection);
    EXPECT_DOUBLE_EQ(run.canvas.zoom(), std::min((viewport.width() - 48) / 50.0, (viewport.height() - 48) / 50.0));
}

} // namespace
