#include "smartcapture/SpikeCapture.h"

#include "document/LabError.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"

#include "AwaitTask.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

using X11TestWindows::TestWindow;

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Asks the window manager to put window's own area (not its frame) at
// topLeft, as a pager would: static gravity through the extended hints.
void moveClientTo(quint32 window, QPoint topLeft) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_MOVERESIZE_WINDOW";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom ? atom->atom : XCB_ATOM_NONE;
    constexpr quint32 staticGravity = 10, xGiven = 1 << 8, yGiven = 1 << 9, fromPager = 2 << 12;
    event.data.data32[0] = staticGravity | xGiven | yGiven | fromPager;
    event.data.data32[1] = quint32(topLeft.x());
    event.data.data32[2] = quint32(topLeft.y());
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    xcb_disconnect(c);
}

class SpikeCaptureTest : public testing::Test {
protected:
    std::optional<WindowSource> listed(quint32 id) const {
        for (const WindowSource& source : SpikeCapture::windows(provider, ScreenSpace::current()))
            if (source.id == id) return source;
        return std::nullopt;
    }
    // The sentence a capture of source fails with.
    QString captureFailure(const WindowSource& source) const {
        try {
            TestSupport::awaitTask(SpikeCapture::capture(provider, ScreenSpace::current(), source));
        } catch (const LabError& error) {
            return error.message();
        }
        return QStringLiteral("(captured)");
    }
    QString movementFailure(const WindowSource& source) const {
        try {
            TestSupport::awaitTask(SpikeCapture::checkUnmoved(provider, ScreenSpace::current(), source));
        } catch (const LabError& error) {
            return error.message();
        }
        return QStringLiteral("(in place)");
    }

    X11CaptureProvider provider;
};

TEST_F(SpikeCaptureTest, ListsWindowsLargerThanAHundredByEightyPoints) {
    const TestWindow listedWindow(Qt::red, QRect(40, 40, 101, 81));
    const TestWindow narrow(Qt::green, QRect(300, 40, 100, 400));
    const std::unique_ptr<QWidget> popUp = X11TestWindows::ownWindow(Qt::blue, QRect(600, 40, 300, 300));
    ASSERT_FALSE(HasFailure());

    const std::optional<WindowSource> source = listed(listedWindow.id());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pid, listedWindow.processID());
    EXPECT_EQ(source->name, QStringLiteral("VantrelTestWindow"));
    EXPECT_EQ(source->bounds, CropRect::fromQRectF(QRectF(listedWindow.rootGeometry())));
    EXPECT_FALSE(listed(narrow.id()));
    EXPECT_FALSE(listed(quint32(popUp->winId()))) << "an override-redirect window was listed";
}

TEST_F(SpikeCaptureTest, FrontWindowsComeFirst) {
    const TestWindow below(Qt::red, QRect(40, 40, 300, 200));
    const TestWindow above(Qt::green, QRect(100, 100, 300, 200));
    ASSERT_FALSE(HasFailure());
    QList<quint32> order;
    for (const WindowSource& source : SpikeCapture::windows(provider, ScreenSpace::current()))
        if (source.id == below.id() || source.id == above.id()) order.append(source.id);
    EXPECT_EQ(order, QList<quint32>({above.id(), below.id()}));
}

TEST_F(SpikeCaptureTest, AHalfCoveredWindowIsCapturedWithItsOwnPixels) {
    const TestWindow covered(Qt::red, QRect(100, 100, 400, 300));
    const std::optional<WindowSource> source = listed(covered.id());
    const TestWindow cover(Qt::blue, QRect(300, 100, 400, 300));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(source);

    const QImage image = TestSupport::awaitTask(SpikeCapture::capture(provider, ScreenSpace::current(), *source));
    ASSERT_EQ(image.size(), QSize(400, 300));
    for (const QPoint point : {QPoint(0, 0), QPoint(150, 150), QPoint(399, 299), QPoint(390, 10)})
        EXPECT_EQ(TestSupport::pixel(image, point.x(), point.y()), QColor(Qt::red)) << point.x() << "," << point.y();
}

TEST_F(SpikeCaptureTest, AWindowMovedByOnePixelIsRefused) {
    const TestWindow window(Qt::red, QRect(50, 50, 1000, 700));
    const std::optional<WindowSource> source = listed(window.id());
    ASSERT_TRUE(source);
    EXPECT_EQ(movementFailure(*source), QStringLiteral("(in place)"));
    const QRect before = window.rootGeometry();
    moveClientTo(window.id(), before.topLeft() + QPoint(1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.rootGeometry().topLeft() == before.topLeft() + QPoint(1, 0); }));

    EXPECT_EQ(captureFailure(*source), QStringLiteral("The window moved. Refresh and freeze it again."));
    EXPECT_EQ(movementFailure(*source),
              QStringLiteral("The window moved during capture. Bring it to the front and try Smart Capture again."));
}

TEST_F(SpikeCaptureTest, AClosedWindowIsNoLongerAvailable) {
    TestWindow window(Qt::red, QRect(50, 50, 300, 200));
    const std::optional<WindowSource> source = listed(window.id());
    ASSERT_TRUE(source);
    window.close();
    EXPECT_EQ(captureFailure(*source), QStringLiteral("The selected window is no longer available."));
    EXPECT_EQ(movementFailure(*source),
              QStringLiteral("The window moved during capture. Bring it to the front and try Smart Capture again."));
}

TEST_F(SpikeCaptureTest, AWindowTheListLeavesOutIsStillFoundInPlace) {
    // Too small to be offered, yet a capture of it must not read as moved.
    const TestWindow small(Qt::red, QRect(50, 50, 90, 60));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(listed(small.id()));
    const WindowSource source{small.id(), small.processID(), QStringLiteral("VantrelTestWindow"),
                              CropRect::fromQRectF(QRectF(small.rootGeometry()))};
    EXPECT_EQ(movementFailure(source), QStringLiteral("(in place)"));
    EXPECT_EQ(TestSupport::awaitTask(SpikeCapture::capture(provider, ScreenSpace::current(), source)).size(),
              QSize(90, 60));
}

TEST_F(SpikeCaptureTest, TheApplicationExcludedByNameIsNeitherListedNorCaptured) {
    QWidget window;
    window.setGeometry(80, 80, 300, 200);
    window.winId();
    const QByteArray wmClass = QByteArray("excluded") + '\0' + "ChatGPT Computer Use" + '\0';
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        quint32(wmClass.size()), wmClass.constData());
    xcb_flush(c);
    xcb_disconnect(c);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_FALSE(listed(quint32(window.winId())));
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    const WindowSource source{quint32(window.winId()), qint32(QCoreApplication::applicationPid()),
                              QStringLiteral("Vantrel"), CropRect::fromQRectF(QRectF(area))};
    EXPECT_EQ(captureFailure(source), QStringLiteral("Smart Capture cannot inspect or capture this app."));
}

} // namespace
