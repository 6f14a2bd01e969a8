#include "AwaitTask.h"
#include "CaptureDesk.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/smartcapture/SmartCaptureController.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/SelectionWindow.h"
#include "document/CaptureDocument.h"
#include "platform/AccessibilityThread.h"
#include "workflow/CaptureWorkflow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QThreadPool>

#include <atomic>

namespace {

// The fixture: 1280 x 800 at the origin and 1024 x 768 right of it.
const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

using TestSupport::xdotool;

// Walks the log to its end without stopping at a match, so the id returned is that of the latest
// request. With no such row it is an empty string.
QString lastCaptureID() {
    QString captureID;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")) == QStringLiteral("capture_requested"))
            captureID = row.value(QStringLiteral("capture_id")).toString();
    return captureID;
}

// Starts an area capture with the pointer on the primary display and waits
// until every overlay has been drawn.
QCoro::Task<CaptureOutcome> openAreaSelection(CaptureDesk& desk) {
    EXPECT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")}));
    // A QCoro task starts running when it is called, so the capture is under way here. It is kept
    // rather than awaited because the selection waits for input that the caller sends later.
    QCoro::Task<CaptureOutcome> task = desk.delegate->capturing().workflow().capture({CaptureMode::area, {}});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The order matters: areaSelection() is dereferenced only once selecting() is true.
            // With two overlays the wait needs at least two draw rows bearing this capture's id;
            // rows of earlier captures do not count.
            return desk.delegate->capturing().selecting() &&
                   rowsOf(QStringLiteral("selection_draw_submitted"), lastCaptureID()).size() >=
                       qsizetype(desk.delegate->capturing().workflow().areaSelection()->windows().size());
        },
        TestSupport::stateDeadline));
    // A failed expectation above does not stop the function, so the caller has to assert for
    // itself that a selection is open.
    return task;
}

TEST(AreaCaptureOnTwoDisplays, ADragOnTheSecondDisplayDeliversThatDisplaysPixels) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(false);
    const QColor red(255, 0, 0);
    const X11TestWindows::TestWindow helper(red, {1400, 100, 100, 100});
    const QRect shown = helper.rootGeometry();
    // The pixel check uses the place the window manager really gave the helper. That place must
    // lie wholly on the second display, whose columns run from 1280 to 2303.
    ASSERT_TRUE(QRect(1280, 0, 1024, 768).contains(shown));

    QCoro::Task<CaptureOutcome> task = openAreaSelection(desk);
    ASSERT_TRUE(desk.delegate->capturing().selecting());
    const auto overlays = desk.delegate->capturing().workflow().areaSelection()->windows();
    ASSERT_EQ(overlays.size(), 2u);
    for (const auto& overlay : overlays)
        EXPECT_TRUE(overlay->isVisible());
    // From 60 pixels left of and above the helper's corner, 100 by 150.
    const QPoint from = shown.topLeft() - QPoint(60, 60);
    // One xdotool run performs the press, the move and the release in order. For a helper shown at
    // (1400, 100) the drag goes from (1340, 40) to (1440, 190).
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QString::number(from.x() + 100), QString::number(from.y() + 150), QStringLiteral("mouseup"),
                         QStringLiteral("1")}));
    const CaptureOutcome outcome = TestSupport::awaitTask(std::move(task));

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    const QImage image = desk.delegate->session().canvas()->document()->image();
    ASSERT_EQ(image.size(), QSize(100, 150));
    int wrong = 0;
    // Adding the drag's start turns an image pixel into a root position: with a start of (1340,
    // 40), pixel (60, 60) is (1400, 100), the helper's first. A pixel counts as wrong both when it
    // is red outside the helper and when it is not red inside it.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((TestSupport::pixel(image, x, y) == red) != shown.contains(from + QPoint(x, y))) ++wrong;
    EXPECT_EQ(wrong, 0) << "pixels outside the helper's place on the second display";
    EXPECT_FALSE(desk.delegate->capturing().selecting());
    EXPECT_FALSE(desk.delegate->isBusy());
}

// The real displays, except that the primary one is given another RandR
// number once a display has been captured, as when a monitor is swapped.
class DisplaySwappedDuringCapture : public CaptureProvider {
public:
    // Every call is passed on to the real provider; displayNumber and captureDisplay add the swap
    // to it.
    void prepare() const override { m_real.prepare(); }
    ShareableContent shareableContent(ContentQuery query) const override { return m_real.shareableContent(query); }
    std::optional<quint32> displayNumber(const QScreen& screen) const override {
        const std::optional<quint32> number = m_real.displayNumber(screen);
        // Before the first display capture the real number is returned, afterwards the primary
        // display's number plus 1000, so 5 would become 1005. A display without a number stays
        // without one.
        if (number && m_captured && &screen == QGuiApplication::primaryScreen()) return *number + 1000;
        return number;
    }
    std::optional<RunningApplication> frontmostApplication() const override { return m_real.frontmostApplication(); }
    QImage captureArea(const QRectF& area) const override { return m_real.captureArea(area); }
    QImage captureDisplay(const ContentFilter& filter) const override {
        QImage image = m_real.captureDisplay(filter);
        // Set after the real capture has returned, so the first snapshot is still taken under the
        // old number.
        m_captured = true;
        return image;
    }
    QImage captureWindow(quint32 windowID) const override { return m_real.captureWindow(windowID); }
    bool hasDrawn(quint32 windowID) const override { return m_real.hasDrawn(windowID); }

private:
    X11CaptureProvider m_real;
    // Mutable because captureDisplay is const, and atomic so that one thread may set it while
    // another reads it.
    mutable std::atomic<bool> m_captured = false;
};

TEST(AreaCaptureOnTwoDisplays, ADisplayChangeBetweenSnapshotsFailsWithItsSentence) {
    ASSERT_EQ(QGuiApplication::screens().first(), QGuiApplication::primaryScreen());
    CaptureDesk desk(std::make_unique<DisplaySwappedDuringCapture>());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")}));

    // No pointer input follows, so the capture has to end by itself when it meets the new number.
    const CaptureOutcome outcome =
        TestSupport::awaitTask(desk.delegate->capturing().workflow().capture({CaptureMode::area, {}}));

    EXPECT_EQ(outcome.kind, CaptureOutcome::failed);
    EXPECT_EQ(outcome.message, CaptureWorkflow::displaysChangedMessage);
    EXPECT_EQ(desk.status(), CaptureWorkflow::displaysChangedMessage);
    EXPECT_FALSE(desk.delegate->capturing().selecting());
    EXPECT_FALSE(desk.delegate->isBusy());
}

// An active window across both displays: the editor opens on the display
// that holds more of it.
struct WindowAcrossDisplays {
    const char* name;
    QRect rect;
    // Index into QGuiApplication::screens() of the display expected to show the editor.
    int screen;
};

class WindowCaptureOnTwoDisplays : public testing::TestWithParam<WindowAcrossDisplays> {};

TEST_P(WindowCaptureOnTwoDisplays, OpensTheEditorOnTheDisplayHoldingMostOfTheWindow) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(true);
    const X11TestWindows::TestWindow helper(QColor(0, 0, 255), GetParam().rect);
    // The window manager puts the window's frame where the client asked.
    const QRect shown = helper.rootGeometry();
    ASSERT_LT((shown.topLeft() - GetParam().rect.topLeft()).manhattanLength(), 40);
    // The area in pixels that a display shares with the window. Rectangles that do not meet give
    // an empty one, whose area is 0.
    const auto shared = [&](int screen) {
        const QRect common = QGuiApplication::screens().at(screen)->geometry().intersected(shown);
        return common.width() * common.height();
    };
    // Checks the row's premise on the place really shown. The first row leans on the title bar
    // pushing the window down: shifted by 20 pixels to y 740, it has 180 x 60 = 10800 pixels on
    // the first display and 320 x 28 = 8960 on the second. Unshifted, the second would hold 320 x
    // 48 = 15360. The other index is 1 - screen because there are exactly two displays.
    ASSERT_GT(shared(GetParam().screen), shared(1 - GetParam().screen));
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(helper.id())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frontmost = desk.delegate->provider().frontmostApplication();
            return frontmost && frontmost->processID == helper.processID();
        },
        TestSupport::stateDeadline));

    const CaptureOutcome outcome =
        TestSupport::awaitTask(desk.delegate->capturing().workflow().capture({CaptureMode::window, {}}));

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    // Qt learns the window's display from the server's answer to the move.
    QScreen* const expected = QGuiApplication::screens().at(GetParam().screen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.delegate->session().editor()->screen() == expected; },
                                TestSupport::stateDeadline))
        << desk.delegate->session().editor()->geometry().x();
}

// The first display is 1280 x 800, the second 1024 x 768 right of it: a
// window at the bottom of the first reaches below the second's bottom.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowCaptureOnTwoDisplays,
    testing::Values(WindowAcrossDisplays{"mostly_on_the_first_near_its_bottom", {1100, 720, 500, 60}, 0},
                    WindowAcrossDisplays{"mostly_on_the_second", {1200, 100, 400, 100}, 1}),
    TestSupport::RowName());

// The Smart Capture window of a window on the smaller second display: the
// window manager's frame, title bar included, stays on that display.
TEST(SmartCaptureOnTwoDisplays, TheWindowAndItsTitleBarLieOnTheFrozenWindowsDisplay) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* const second = QGuiApplication::screens().at(1);
    // A window in the middle of the second display, in points.
    const QRect place = second->geometry().adjusted(100, 100, -100, -100);
    // The provider and the pool are declared before the services and the controller, so they are
    // destroyed after them.
    X11CaptureProvider provider;
    QThreadPool workers;
    SmartCaptureController::Services services =
        SmartCaptureController::Services::system(provider, workers, AccessibilityThread::shared());
    // Without a co_await or co_return this lambda is an ordinary function, so the error leaves the
    // call itself instead of being stored in a task.
    services.readTree = [](const QObject*, WindowSource, AXReader::Progress) -> QCoro::Task<AXSnapshot> {
        throw LabError(QStringLiteral("No tree"));
    };
    // The picture is sized in device pixels: the place is 824 x 568 points on a 1024 x 768
    // display, which a ratio of 2 would make 1648 x 1136.
    services.freeze = [size = place.size() * second->devicePixelRatio()](WindowSource) -> QCoro::Task<QImage> {
        QImage frozen(size, QImage::Format_ARGB32_Premultiplied);
        frozen.fill(Qt::darkGreen);
        co_return frozen;
    };
    services.checkUnmoved = [](WindowSource) -> QCoro::Task<> { co_return; };
    SmartCaptureController controller(std::move(services), [](std::optional<SmartCaptureResult>) {});
    controller.start({1, 1, QStringLiteral("Second"), CropRect::fromQRectF(QRectF(place))});
    QWidget& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, TestSupport::stateDeadline));
    // Once the window manager has framed it, where it finally stays.
    const auto framed = [&] { return window.frameGeometry().top() < window.geometry().top(); };
    // Until the frame is known, frameGeometry() equals geometry(), and containment alone could
    // pass with no title bar counted. Asking for a frame top above the window's top rules that
    // out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return framed() && second->geometry().contains(window.frameGeometry()); },
                                TestSupport::stateDeadline))
        << "frame " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    controller.cancelCapture();
}

} // namespace
