// Runs with Qt scaling the display by 2 (QT_SCALE_FACTOR, set by the test's
// declaration), so a canvas point is two of the X server's pixels.
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "settings/ElidedLabel.h"
#include "settings/SettingsController.h"
#include "workflow/FeedbackController.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every pixel differs from its neighbours, so a doubled, shifted or
// smoothed pixel shows.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 2 ? 255 : 0));
    return image;
}

// How many of the image's pixels differ from the X server's pixels at origin.
int mismatches(const QImage& onScreen, QPoint origin, const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!onScreen.valid(origin + QPoint(x, y)) ||
                onScreen.pixel(origin + QPoint(x, y)) != image.pixel(x, y) /* both opaque RGB32 */)
                ++count;
    return count;
}

TEST(ActualPixelsScaled, ShowsEachImagePixelAsOneDisplayPixel) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    const QImage image = pattern(300, 200);
    delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(image));
    // Wholly on the display (960 × 540 points), where the server has pixels
    // to show.
    QScreen& screen = *delegate.session().editor()->screen();
    delegate.session().editor()->setGeometry(
        QRect(screen.availableGeometry().topLeft() + QPoint(20, 40), QSize(700, 440)));
    delegate.session().showEditorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate.session().editor(), TestSupport::stateDeadline));
    ASSERT_EQ(screen.devicePixelRatio(), 2);
    CanvasView& canvas = *delegate.session().canvas();
    // One image pixel per canvas point first: two display pixels each way.
    canvas.setZoom(1);

    bool painted = false;
    canvas.onFirstDraw = [&painted] { painted = true; };
    delegate.commands.perform(Command::actualSize);
    EXPECT_DOUBLE_EQ(canvas.zoom(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted; }, TestSupport::stateDeadline));

    // The X server's own pixels of the window, where the canvas put the image.
    const QPoint origin =
        (canvas.mapTo(canvas.window(), canvas.imageRect().topLeft()) * screen.devicePixelRatio()).toPoint();
    const auto onScreen = [&] { return screen.grabWindow(canvas.window()->winId()).toImage(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return mismatches(onScreen(), origin, image) == 0; }, TestSupport::stateDeadline))
        << mismatches(onScreen(), origin, image) << " of the image's pixels differ on the display";
}

// At scale 2 a 1920×1080 display is 960×540 points: less than the editor's
// usual 1100×740 and its usual minimum of 840×560. The window, its frame
// included, fits the screen, and so does its minimum; the status line under
// the canvas stays in sight.
TEST(EditorWindowScaled, FitsTheScreenWithItsStatusLineInSight) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().openTestImage();
    EditorWindow& window = *delegate.session().editor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(available.height(), EditorWindow::minimumContentSize.height());
    // Once the window manager's frame is known, the frame is inside too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, TestSupport::stateDeadline))
        << window.frameGeometry().height() << " in " << available.height();
    EXPECT_LE(window.minimumHeight(), available.height());
    const QWidget& status = *delegate.session().controls().status;
    ASSERT_TRUE(status.isVisible());
    const QRect inWindow(status.mapTo(&window, QPoint(0, 0)), status.size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.y() << " in " << window.height();
    EXPECT_TRUE(available.contains(QRect(status.mapToGlobal(QPoint(0, 0)), status.size())));
}

// The Settings window asks for 900×720 points with a minimum of 850×620: it
// fits the 960×540 points instead, and its pages scroll, so the General
// page's last section (Experimental) can be reached.
TEST(SettingsWindowScaled, FitsTheScreenAndItsLastSectionCanBeReached) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.shell().showSettings();
    SettingsController& window = *delegate.shell().settingsController();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, TestSupport::stateDeadline))
        << window.frameGeometry().height() << " in " << available.height();
    EXPECT_LE(window.minimumHeight(), available.height());
    auto* smartCapture = window.findChild<QWidget*>(QStringLiteral("experimentalSmartCapture"));
    ASSERT_NE(smartCapture, nullptr);
    QScrollArea* page = nullptr;
    for (QWidget* parent = smartCapture->parentWidget(); parent && !page; parent = parent->parentWidget())
        page = qobject_cast<QScrollArea*>(parent);
    ASSERT_NE(page, nullptr);
    page->ensureWidgetVisible(smartCapture);
    const QRect shown(smartCapture->mapTo(&window, QPoint(0, 0)), smartCapture->size());
    EXPECT_TRUE(window.rect().contains(shown));
    EXPECT_TRUE(QRect(page->viewport()->mapTo(&window, QPoint(0, 0)), page->viewport()->size()).contains(shown));
    EXPECT_TRUE(available.contains(QRect(smartCapture->mapToGlobal(QPoint(0, 0)), smartCapture->size())));
}

// The heads-up panel stays within the screen, grown to hold a long message.
TEST(HeadsUpPanelScaled, HoldsALongMessageWithinTheScreen) {
    DelegateFixture fixture;
    FeedbackController& feedback = fixture.delegate->feedback();
    const QString message = QString(QStringLiteral("A failure that takes a long sentence to tell. ")).repeated(16);
    feedback.show(message, nullptr, true);
    ASSERT_TRUE(feedback.isVisible());
    const QWidget& panel = *feedback.panel();
    // Taller than the card by more than its margin from the screen's edge.
    ASSERT_GT(panel.height(), FeedbackController::panelHeight + 40);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(panel.geometry()));
    const QLabel& label = *feedback.messageLabel();
    EXPECT_GE(label.height(), label.heightForWidth(label.width()));
    EXPECT_TRUE(panel.rect().contains(
        QRect(feedback.dismissButton()->mapTo(&panel, QPoint(0, 0)), feedback.dismissButton()->size())));
    feedback.close();
}

// A message taller than the screen: the panel is cut to the screen, and
// Dismiss stays within it.
TEST(HeadsUpPanelScaled, AMessageTallerThanTheScreenKeepsThePanelAndDismissOnIt) {
    DelegateFixture fixture;
    FeedbackController& feedback = fixture.delegate->feedback();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QString message = QString(QStringLiteral("A failure that takes a long sentence to tell. ")).repeated(80);
    feedback.show(message, nullptr, false);
    ASSERT_TRUE(feedback.isVisible());
    const QWidget& panel = *feedback.panel();
    const QLabel& label = *feedback.messageLabel();
    ASSERT_GT(label.heightForWidth(label.width()), available.height());
    EXPECT_TRUE(available.contains(panel.geometry()));
    EXPECT_TRUE(panel.rect().contains(
        QRect(feedback.dismissButton()->mapTo(&panel, QPoint(0, 0)), feedback.dismissButton()->size())));
    feedback.close();
}

} // namespace
