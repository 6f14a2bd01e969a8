// Runs with Qt scaling the display by 2 (QT_SCALE_FACTOR, set by the test's
// declaration), so a canvas point is two of the X server's pixels.
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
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
    delegate.buildMenus();
    delegate.buildEditorWindow();
    const QImage image = pattern(300, 200);
    delegate.canvas()->setDocument(std::make_shared<CaptureDocument>(image));
    // Wholly on the display (960 × 540 points), where the server has pixels
    // to show.
    QScreen& screen = *delegate.editor()->screen();
    delegate.editor()->setGeometry(QRect(screen.availableGeometry().topLeft() + QPoint(20, 40), QSize(700, 440)));
    delegate.showEditorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate.editor(), TestSupport::stateDeadline));
    ASSERT_EQ(screen.devicePixelRatio(), 2);
    CanvasView& canvas = *delegate.canvas();
    // One image pixel per canvas point first: two display pixels each way.
    canvas.setZoom(1);

    bool painted = false;
    canvas.onFirstDraw = [&painted] { painted = true; };
    delegate.perform(QStringLiteral("actualSize"));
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
// usual 1100×740, so the window shrinks to fit where its minimum allows and
// starts inside the screen.
TEST(EditorWindowScaled, FitsTheScreenWhereItsMinimumAllows) {
    DelegateFixture fixture;
    fixture.delegate->buildMenus();
    fixture.delegate->buildEditorWindow();
    const QWidget& window = *fixture.delegate->editor();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(available.width(), 1100);
    const QRect frame = window.geometry();
    EXPECT_EQ(frame.width(), std::max(available.width(), window.minimumWidth()));
    EXPECT_EQ(frame.height(), std::max(available.height(), window.minimumHeight()));
    EXPECT_EQ(frame.topLeft(), available.topLeft());
}

} // namespace
