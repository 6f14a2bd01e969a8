/*
 * Runs SpikeCapture against real windows on an X11 display with a window manager. A test usually
 * opens windows, takes a WindowSource from the listing, changes something on the screen and then
 * asks capture or checkUnmoved about that source, which still describes the earlier state. The
 * fixture turns the outcome of either task into a sentence, so success and refusal are compared
 * alike. Window managers act asynchronously, so steps that depend on them wait before the next
 * one.
 */
#include "smartcapture/SpikeCapture.h"

#include "document/LabError.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"

#include "AwaitTask.h"
#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

using X11TestWindows::TestWindow;

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// takes ownership of the environment; it must not be deleted here.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// What the window manager puts around window: left, right, top, bottom.
QList<quint32> frameExtents(quint32 window) {
    // A connection of its own, independent of Qt's, closed again below.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_FRAME_EXTENTS";
    // Replies from xcb are allocated with malloc, hence free as the deleter. The length leaves out
    // the terminating zero, which is no part of an atom's name.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
    // Without an atom there is nothing to ask for, and the null property leads to an empty list.
    // The last two numbers are an offset and a length in units of 32 bits: four values from the
    // start.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        atom ? xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr)
             : nullptr,
        &std::free);
    QList<quint32> extents;
    // Four values of 32 bits are 16 bytes. A missing or shorter property leaves the list empty, so
    // callers must check its size before indexing.
    if (property && xcb_get_property_value_length(property.get()) == 16) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(property.get()));
        extents = {values[0], values[1], values[2], values[3]};
    }
    xcb_disconnect(c);
    return extents;
}

class SpikeCaptureTest : public testing::Test {
protected:
    // Takes a new listing at each call, so the result tells how the window stands now. Nothing
    // means that the list leaves it out.
    std::optional<WindowSource> listed(quint32 id) const {
        for (const WindowSource& source : SpikeCapture::windows(provider, ScreenSpace::current()))
            if (source.id == id) return source;
        return std::nullopt;
    }
    // The sentence a capture of source fails with.
    QString captureFailure(const WindowSource& source) const {
        // The brackets keep the word for success apart from any sentence shown to a user.
        return failureOf(SpikeCapture::capture(provider, workers, ScreenSpace::current(), source),
                         QStringLiteral("(captured)"));
    }
    QString movementFailure(const WindowSource& source) const {
        return failureOf(SpikeCapture::checkUnmoved(provider, workers, ScreenSpace::current(), source),
                         QStringLiteral("(in place)"));
    }
    // The sentence task fails with, or success when it does not.
    template <typename T>
    static QString failureOf(QCoro::Task<T> task, const QString& success) {
        // Only a LabError becomes text; another exception passes through and fails the test.
        try {
            TestSupport::awaitTask(std::move(task));
        } catch (const LabError& error) {
            return error.message();
        }
        return success;
    }

    // Has to be declared before the pool. Members are destroyed in reverse order, and the pool's
    // destructor waits for running jobs, which may still be using the provider.
    X11CaptureProvider provider;
    // The provider's workers, which go before it.
    mutable QThreadPool workers;
};

TEST_F(SpikeCaptureTest, ListsWindowsLargerThanAHundredByEightyPoints) {
    // One point over the limit in both directions, while the next window is exactly 100 wide and
    // must be left out: the limit itself is not enough.
    const TestWindow listedWindow(Qt::red, QRect(40, 40, 101, 81));
    const TestWindow narrow(Qt::green, QRect(300, 40, 100, 400));
    // Large enough to be listed, so its absence below has to come from its kind, not its size.
    const std::unique_ptr<QWidget> popUp = X11TestWindows::ownWindow(Qt::blue, QRect(600, 40, 300, 300));
    // Stops here if opening the windows has recorded a failure, as the checks below would then
    // mean nothing.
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
    // A new window the window manager does not activate (its rules against
    // focus stealing, on a busy machine) need not go on top; activated, the
    // second is raised above the first.
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(above.id())}));
    // Waits until the window manager responds again, so that the listing does not come too early.
    ASSERT_TRUE(X11TestWindows::windowManagerAnswers());
    QList<quint32> order;
    // Other windows may be open on the display, so just the relative order of these two is kept.
    for (const WindowSource& source : SpikeCapture::windows(provider, ScreenSpace::current()))
        if (source.id == below.id() || source.id == above.id()) order.append(source.id);
    EXPECT_EQ(order, QList<quint32>({above.id(), below.id()}));
}

TEST_F(SpikeCaptureTest, AHalfCoveredWindowIsCapturedWithItsOwnPixels) {
    const TestWindow covered(Qt::red, QRect(100, 100, 400, 300));
    // Taken before the cover opens, so the source itself knows nothing of being covered.
    const std::optional<WindowSource> source = listed(covered.id());
    // Starts at x 300, which hides columns 200 to 399 of the window beneath.
    const TestWindow cover(Qt::blue, QRect(300, 100, 400, 300));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(source);

    const QImage image =
        TestSupport::awaitTask(SpikeCapture::capture(provider, workers, ScreenSpace::current(), *source));
    ASSERT_EQ(image.size(), QSize(400, 300));
    // The last two points lie in the hidden half. A copy of the screen would be blue there.
    for (const QPoint point : {QPoint(0, 0), QPoint(150, 150), QPoint(399, 299), QPoint(390, 10)})
        EXPECT_EQ(TestSupport::pixel(image, point.x(), point.y()), QColor(Qt::red)) << point.x() << "," << point.y();
}

TEST_F(SpikeCaptureTest, AWindowMovedByOnePixelIsRefused) {
    const TestWindow window(Qt::red, QRect(50, 50, 1000, 700));
    const std::optional<WindowSource> source = listed(window.id());
    ASSERT_TRUE(source);
    // Shows first that an unmoved window passes, so the refusals below can be put down to the
    // move.
    EXPECT_EQ(movementFailure(*source), QStringLiteral("(in place)"));
    const QRect before = window.rootGeometry();
    // xdotool asks for the frame's place: the window's own area one pixel
    // to the right, less the frame around it.
    const QList<quint32> extents = frameExtents(window.id());
    // Needed before indexing, as the list is empty when the frame is unknown.
    ASSERT_EQ(extents.size(), 4);
    // For a window at (50, 50) with a frame of 4 on the left and 24 on top, this asks for 50 + 1 -
    // 4 = 47 and 50 - 24 = 26.
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("windowmove"), QString::number(window.id()),
                                      QString::number(before.x() + 1 - int(extents[0])),
                                      QString::number(before.y() - int(extents[2]))}));
    // The move happens some time after the request. Waiting for the exact point also makes sure
    // that y has not changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.rootGeometry().topLeft() == before.topLeft() + QPoint(1, 0); },
                                TestSupport::stateDeadline))
        << "from " << before.x() << "," << before.y() << " to " << window.rootGeometry().x() << ","
        << window.rootGeometry().y();

    // The source still holds the old bounds, and a single pixel of difference is enough. The two
    // calls word it differently, as one runs before the picture is taken and the other after.
    EXPECT_EQ(captureFailure(*source), QStringLiteral("The window moved. Refresh and freeze it again."));
    EXPECT_EQ(movementFailure(*source),
              QStringLiteral("The window moved during capture. Bring it to the front and try Smart Capture again."));
}

TEST_F(SpikeCaptureTest, AClosedWindowIsNoLongerAvailable) {
    TestWindow window(Qt::red, QRect(50, 50, 300, 200));
    const std::optional<WindowSource> source = listed(window.id());
    ASSERT_TRUE(source);
    window.close();
    // A capture tells a vanished window from a moved one; checkUnmoved gives the same sentence for
    // both.
    EXPECT_EQ(captureFailure(*source), QStringLiteral("The selected window is no longer available."));
    EXPECT_EQ(movementFailure(*source),
              QStringLiteral("The window moved during capture. Bring it to the front and try Smart Capture again."));
}

TEST_F(SpikeCaptureTest, AWindowTheListLeavesOutIsStillFoundInPlace) {
    // Too small to be offered, yet a capture of it must not read as moved.
    const TestWindow small(Qt::red, QRect(50, 50, 90, 60));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(listed(small.id()));
    // Put together by hand, since the listing has no entry for it. The bounds must be the true
    // ones, or the window would count as moved.
    const WindowSource source{small.id(), small.processID(), QStringLiteral("VantrelTestWindow"),
                              CropRect::fromQRectF(QRectF(small.rootGeometry()))};
    EXPECT_EQ(movementFailure(source), QStringLiteral("(in place)"));
    EXPECT_EQ(TestSupport::awaitTask(SpikeCapture::capture(provider, workers, ScreenSpace::current(), source)).size(),
              QSize(90, 60));
}

TEST_F(SpikeCaptureTest, TheApplicationExcludedByNameIsNeitherListedNorCaptured) {
    QWidget window;
    window.setGeometry(80, 80, 300, 200);
    // Asking for the id creates the native window while it is still hidden, so its class can be
    // set before the window manager first sees it.
    window.winId();
    // On Qt's own connection, so it follows Qt's requests for the window.
    const QByteArray wmClass = QByteArray("excluded") + '\0' + "ChatGPT Computer Use" + '\0';
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    // Values are 8 bits wide, so the length counts bytes, including the zero that ends each of the
    // two strings.
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, quint32(wmClass.size()), wmClass.constData());
    // Requests are buffered; this sends the new class off before the window is shown.
    xcb_flush(x11->connection());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));

    EXPECT_FALSE(listed(quint32(window.winId())));
    // The area without the frame, in screen coordinates.
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    const WindowSource source{quint32(window.winId()), qint32(QCoreApplication::applicationPid()),
                              QStringLiteral("Vantrel"), CropRect::fromQRectF(QRectF(area))};
    // Id, process and bounds are all true to the window, so the refusal rests on its class rather
    // than on a move or a closed window.
    EXPECT_EQ(captureFailure(source), QStringLiteral("Smart Capture cannot inspect or capture this app."));
}

} // namespace
