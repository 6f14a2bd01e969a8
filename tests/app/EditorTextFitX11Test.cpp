// Built into a program at scale 1 and one at scale 2 (QT_SCALE_FACTOR): the
// editor's read-outs show their whole text at either.
#include "DelegateFixture.h"

#include "TestSupport.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "editor/EditorWindow.h"
#include "workflow/OperationErrors.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Whether the label's text, wrapped as the label wraps it, fits in the part
// of the label that shows.
bool showsWholeText(const QLabel& label) {
    // The measuring follows the label's own word wrap setting. A label that does not wrap is
    // measured on unwrapped lines, so a text too long for it shows up as a needed width larger
    // than the room.
    const QRect room = label.contentsRect();
    const int flags = label.wordWrap() ? Qt::TextWordWrap : 0;
    // The width is the label's own and the height, 1 << 20, is far more than a read-out can take,
    // so the result is the height the wrapped text really needs and not one cut to the label.
    const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label.text());
    // The visible region leaves out what a parent clips, so a label that is large enough but
    // partly pushed out of its parent still fails.
    const QRect shown = label.visibleRegion().boundingRect();
    return label.isVisible() && needed.width() <= room.width() && needed.height() <= room.height() &&
           shown.contains(room.topLeft() + needed.bottomRight());
}

// One read-out with the way to fill it and the text it then has to hold. The label is found by
// fill, since it exists only once the editor is built.
struct ReadOut {
    std::string name;
    // Puts a long text in a read-out of the editor and returns the label.
    std::function<QLabel*(AppDelegate&)> fill;
    // Compared with the label's text character for character before anything is measured.
    QString text;
};

class EditorReadOut : public testing::TestWithParam<ReadOut> {};

TEST_P(EditorReadOut, ShowsItsWholeTextAtTheWindowsSmallestSize) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    // A capture of a scale-2 display whose size in points has halves.
    delegate.session().canvas()->setDocument(
        std::make_shared<CaptureDocument>(TestSupport::solidImage(2001, 1999), 2.0));
    delegate.session().showEditorWindow();
    // The smallest size is where the labels have the least room.
    delegate.session().editor()->resize(EditorWindow::minimumContentSize);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate.session().editor(), TestSupport::stateDeadline));
    QLabel* label = GetParam().fill(delegate);
    // The text has to be there before the fit is judged, or a shorter earlier text could pass in
    // its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == GetParam().text; }, TestSupport::stateDeadline));
    // A new text can change the label's height only when the layout next runs, so the fit is
    // polled and not checked once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWholeText(*label); }, TestSupport::stateDeadline))
        << label->text().toStdString() << " in " << label->width() << " × " << label->height();
}

// Used both as the error and as the expected text, so a message shortened on its way to the label
// fails too.
const QString longError = QStringLiteral(
    "The folder “/home/someone/Pictures/Screenshots of the quarterly planning meeting” does not exist. Choose "
    "another save folder in Settings.");

INSTANTIATE_TEST_SUITE_P(ReadOuts, EditorReadOut,
                         testing::Values(ReadOut{"selection_in_points",
                                                 [](AppDelegate& delegate) {
                                                     delegate.session().canvas()->setTool(CanvasTool::crop);
                                                     // The selection is in image pixels and covers the
                                                     // whole image: 2001 / 2 = 1000.5 and 1999 / 2 =
                                                     // 999.5 points at scale 2.
                                                     delegate.session().canvas()->setSelection(
                                                         QRectF(0, 0, 2001, 1999));
                                                     // Index 1 is the entry for points, as the expected
                                                     // "pt" shows. The command that applies the units is
                                                     // then performed here explicitly.
                                                     delegate.session().controls().measurementUnits->setCurrentIndex(1);
                                                     delegate.commands.perform(Command::changeMeasurementUnits);
                                                     return delegate.session().controls().measurementLabel.data();
                                                 },
                                                 QStringLiteral("Selection: 1000.5 × 999.5 pt")},
                                         ReadOut{"selection_in_pixels",
                                                 [](AppDelegate& delegate) {
                                                     delegate.session().canvas()->setTool(CanvasTool::crop);
                                                     delegate.session().canvas()->setSelection(
                                                         QRectF(0, 0, 2001, 1999));
                                                     // The units stay as the editor starts with them,
                                                     // pixels, so no command runs and the label is
                                                     // brought up to date by this refresh.
                                                     delegate.session().refreshEditor();
                                                     return delegate.session().controls().measurementLabel.data();
                                                 },
                                                 QStringLiteral("Selection: 2001 × 1999 px")},
                                         ReadOut{"status_with_a_long_error",
                                                 [](AppDelegate& delegate) {
                                                     // The error goes through the delegate's own error
                                                     // presenter instead of being set on the label.
                                                     delegate.errors().presentOperationError(LabError(longError), false,
                                                                                             QStringLiteral("save"));
                                                     return delegate.session().controls().status.data();
                                                 },
                                                 longError}),
                         TestSupport::RowName());

} // namespace
