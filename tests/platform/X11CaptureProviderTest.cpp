/*
 * Opens coloured windows on a running X server, some owned by this process and some by helper
 * processes, and compares what the provider and its grabber report and capture with what was
 * opened. Tests that read pixels first poll until a known point has the expected colour, because a
 * window may exist before it is painted. The segment tests instead take snapshots of the kernel's
 * shared-memory table around prepare, grab and capture calls and compare them. Screen points,
 * image sizes and the segment size all assume one 1920 × 1080 monitor at the origin.
 */
#include "platform/X11CaptureProvider.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "document/LabError.h"
#include "platform/X11Grabber.h"
#include "platform/XcbConnection.h"

#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QtConcurrentRun>

#include <gtest/gtest.h>

#include <memory>

namespace {

using X11TestWindows::ownWindow;
using X11TestWindows::TestWindow;

// Red is used for this process's windows, blue and green for those of helpers, so an exact pixel
// comparison tells which window was captured.
const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);

// A window of this process, above the managed windows.

const ShareableWindow* findWindow(const ShareableContent& content, quint32 id) {
    // The result points into the content's own list, so it is valid only while that list's storage
    // lives. Callers subtract windows.data() from it to get the window's index.
    for (const ShareableWindow& window : content.windows)
        if (window.windowID == id) return &window;
    return nullptr;
}

// Registered during static initialisation, before the tests run, so that its set-up precedes the
// first test. googletest takes ownership of the object; it must not be deleted here.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// googletest builds a new fixture for each test, so no test sees segments or state kept by the
// provider of another.
class X11CaptureProviderTest : public testing::Test {
protected:
    // With no display listed, value(0) gives a default-constructed one instead of asserting, so
    // the failure shows up in the caller's expectations.
    ShareableDisplay display() const { return provider.shareableContent({}).displays.value(0); }
    QImage wholeDisplay() const { return provider.captureArea(display().frame); }
    // Waits until a point of the screen shows a colour, as windows are
    // painted by their own processes in their own time.
    bool screenShows(QPoint point, const QColor& colour) const {
        // Each try captures the whole display again. Between tries qWaitFor runs the event loop,
        // which is what lets this process's own widgets paint. Image pixels equal screen points
        // only because the display starts at (0, 0).
        return QTest::qWaitFor([&] { return TestSupport::pixel(wholeDisplay(), point.x(), point.y()) == colour; },
                               TestSupport::stateDeadline);
    }

    X11CaptureProvider provider;
};

TEST_F(X11CaptureProviderTest, DisplaysAreTheFixturesMonitor) {
    const QList<ShareableDisplay> displays = provider.shareableContent({}).displays;
    ASSERT_EQ(displays.size(), 1);
    EXPECT_EQ(displays[0].frame, QRectF(0, 0, 1920, 1080));
    // The number comes back as an optional, so a screen the provider cannot match fails this
    // comparison too.
    EXPECT_EQ(provider.displayNumber(*QGuiApplication::primaryScreen()), displays[0].displayID);
    const QImage image = wholeDisplay();
    EXPECT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
}

// A helper's blue window with an own red window over its right part and
// beyond it.
struct CleanCaptureRow {
    std::string name;
    // True captures through captureDisplay with a filter, false through captureArea, which takes
    // none.
    bool clean;
    // Has an effect only together with clean, as the plain area capture never sees the filter.
    bool keepOwnWindow;
    // The colour expected where the two windows overlap: red if the own window is in the image,
    // blue if the helper beneath it shows through.
    QColor overHelper;
    bool redBesideHelper;
};

class CleanCaptureTest : public X11CaptureProviderTest, public testing::WithParamInterface<CleanCaptureRow> {};

TEST_P(CleanCaptureTest, OwnWindowsShowOnlyWhereAsked) {
    const CleanCaptureRow& row = GetParam();
    const TestWindow helper(blue, {100, 100, 600, 400});
    const std::unique_ptr<QWidget> own = ownWindow(red, {400, 250, 500, 400});
    // The helper spans x 100 to 699 and y 100 to 499, the own window x 400 to 899 and y 250 to
    // 649. So (200, 350) lies in the helper alone, (550, 400) in both, and (800, 600) in the own
    // window alone.
    const QPoint helperOnly(200, 350), overHelper(550, 400), besideHelper(800, 600);
    // Both waits are needed: without the first, a missing blue could mean a late helper, and
    // without the second, a clean capture could pass merely because the own window was not up yet.
    ASSERT_TRUE(screenShows(helperOnly, blue));
    ASSERT_TRUE(screenShows(overHelper, red));

    // Leaves out all of this process's windows; a window id put in exceptingWindows is kept in the
    // image all the same.
    ContentFilter filter{display(), {RunningApplication::current()}, {}};
    if (row.keepOwnWindow) filter.exceptingWindows.insert(quint32(own->winId()));
    const QImage image = row.clean ? provider.captureDisplay(filter) : wholeDisplay();

    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(TestSupport::pixel(image, helperOnly.x(), helperOnly.y()), blue);
    EXPECT_EQ(TestSupport::pixel(image, overHelper.x(), overHelper.y()), row.overHelper);
    // What lies behind the own window here is the desktop, whose colour is not known, so the check
    // only asks whether the pixel is red.
    EXPECT_EQ(TestSupport::pixel(image, besideHelper.x(), besideHelper.y()) == red, row.redBesideHelper);
    // No test window reaches this corner. The image format has an alpha channel, so bare desktop
    // must come out opaque as well.
    EXPECT_EQ(TestSupport::pixel(image, 0, 0).alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(Captures, CleanCaptureTest,
                         testing::Values(CleanCaptureRow{"areaShowsOwnWindow", false, false, red, true},
                                         CleanCaptureRow{"cleanLeavesOwnWindowOut", true, false, blue, false},
                                         CleanCaptureRow{"cleanKeepsNamedOwnWindow", true, true, red, true}),
                         TestSupport::RowName());

TEST_F(X11CaptureProviderTest, WindowCaptureOfACoveredWindowGivesItsOwnPixels) {
    // The own window ends at x 499 and spans more than the helper's height, so it hides the
    // helper's left 300 columns of 600. The point (300, 400) lies in that hidden part; red there
    // proves the cover is in place.
    const TestWindow helper(blue, {200, 200, 600, 400});
    const std::unique_ptr<QWidget> own = ownWindow(red, {100, 150, 400, 600});
    ASSERT_TRUE(screenShows({300, 400}, red));

    const QImage image = provider.captureWindow(helper.id());
    ASSERT_EQ(image.size(), QSize(600, 400));
    // Counting first gives a single failure with a number, where an expectation per pixel could
    // print 240,000 of them.
    int notBlue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            notBlue += image.pixel(x, y) != blue.rgb();
    EXPECT_EQ(notBlue, 0);
}

TEST_F(X11CaptureProviderTest, WindowsComeFrontToBackWithTheirProcessFromTheServer) {
    const TestWindow back(green, {100, 100, 300, 200});
    const TestWindow front(blue, {200, 150, 300, 200});
    // The point lies in both windows, so blue means the front one is drawn and above the green
    // one.
    ASSERT_TRUE(screenShows({250, 220}, blue));

    const ShareableContent content = provider.shareableContent({true, true});
    const ShareableWindow* frontWindow = findWindow(content, front.id());
    const ShareableWindow* backWindow = findWindow(content, back.id());
    ASSERT_TRUE(frontWindow && backWindow);
    // Both pointers lead into the same list, so their differences from its start are indices, and
    // the smaller index is the window nearer the front.
    EXPECT_LT(frontWindow - content.windows.data(), backWindow - content.windows.data());
    // The helpers claim process 1 in _NET_WM_PID; the server knows better.
    ASSERT_TRUE(frontWindow->owningApplication);
    EXPECT_EQ(frontWindow->owningApplication->processID, front.processID());
    EXPECT_EQ(frontWindow->owningApplication, RunningApplication::forProcess(front.processID()));
    EXPECT_TRUE(content.applications.contains(*frontWindow->owningApplication));
    // This process must be listed although the test opens no window of its own, since filters name
    // it to leave its windows out.
    EXPECT_TRUE(content.applications.contains(RunningApplication::current()));
    EXPECT_EQ(frontWindow->title, "Vantrel test window 0000ff");
    EXPECT_EQ(frontWindow->className, "VantrelTestWindow");
    EXPECT_EQ(frontWindow->layer, ShareableWindow::normalLayer);
    EXPECT_TRUE(frontWindow->isOnScreen);
    EXPECT_EQ(frontWindow->alpha, 1.0);
    EXPECT_EQ(frontWindow->frame.size(), QSizeF(300, 200));
}

TEST_F(X11CaptureProviderTest, ActivatingAnotherApplicationIsReported) {
    const TestWindow first(green, {100, 100, 300, 200});
    const TestWindow second(blue, {200, 150, 300, 200});
    ASSERT_TRUE(screenShows({250, 220}, blue));
    // The spy has to exist before the activation, or a signal sent at once would be missed.
    QSignalSpy activated(&provider, &CaptureProvider::applicationActivated);

    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", QString::number(first.id())}));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Only the latest report is compared, so activations of other applications that arrive
            // earlier do not end the wait.
            return !activated.isEmpty() &&
                   activated.last().first().value<RunningApplication>().processID == first.processID();
        },
        TestSupport::stateDeadline));
    EXPECT_EQ(provider.frontmostApplication(), RunningApplication::forProcess(first.processID()));
    // Each findWindow call below gets a temporary content, but copies of a QList share their
    // storage, so the returned pointers still lead into this list and can be compared with its
    // data().
    const QList<ShareableWindow> windows = provider.shareableContent({true, true}).windows;
    ASSERT_TRUE(findWindow({{}, windows, {}}, first.id()));
    EXPECT_LT(findWindow({{}, windows, {}}, first.id()) - windows.data(),
              findWindow({{}, windows, {}}, second.id()) - windows.data());
}

TEST_F(X11CaptureProviderTest, CapturesRunOnWorkerThreadsSideBySide) {
    const TestWindow helper(blue, {100, 100, 600, 400});
    const std::unique_ptr<QWidget> own = ownWindow(red, {400, 250, 500, 400});
    ASSERT_TRUE(screenShows({550, 400}, red));
    const ContentFilter filter{display(), {RunningApplication::current()}, {}};

    // Clean and plain captures are queued alternately, so that both kinds can overlap on the one
    // provider. At the point checked, one must give the helper's blue and the other the own
    // window's red.
    QList<QFuture<QImage>> clean, area;
    for (int i = 0; i < 4; ++i) {
        clean.append(QtConcurrent::run([&] { return provider.captureDisplay(filter); }));
        area.append(QtConcurrent::run([&] { return provider.captureArea(filter.display.frame); }));
    }
    // The tasks refer to the provider and the filter by reference. result() blocks until its task
    // is done, and a failed EXPECT does not leave the loop, so no task outlives what it refers to.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TestSupport::pixel(clean[i].result(), 550, 400), blue);
        EXPECT_EQ(TestSupport::pixel(area[i].result(), 550, 400), red);
    }
}

// The shared-memory segments this process made and still holds, by id, with
// their sizes.
QMap<int, qint64> ownSegments() {
    QMap<int, qint64> segments;
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    // An unreadable table gives an empty map, the same as holding no segments.
    if (!table.open(QIODevice::ReadOnly)) return segments;
    // The first line holds the column headings.
    table.readLine();
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    while (!table.atEnd()) {
        // Columns are padded with spaces, which simplified() collapses so that split gives no
        // empty fields. Field 1 is the segment id, 3 its size in bytes and 4 the process that
        // created it.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 4 && fields[4] == self) segments.insert(fields[1].toInt(), fields[3].toLongLong());
    }
    return segments;
}

// Segments of a display's size that were not there before.
int newDisplaySegments(const QMap<int, qint64>& before) {
    // Four bytes a pixel make 8,294,400 bytes. Only this exact size counts, so segments made for
    // smaller captures are not included.
    const qint64 displayBytes = 1920 * 1080 * 4;
    const QMap<int, qint64> now = ownSegments();
    int count = 0;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.value() == displayBytes && !before.contains(it.key())) ++count;
    return count;
}

TEST_F(X11CaptureProviderTest, OnePreparedSegmentServesTheFirstCaptureAndLaterCapturesReuseTheirs) {
    // Counts are taken relative to this snapshot, as segments from earlier tests may still be
    // listed.
    const QMap<int, qint64> before = ownSegments();
    // A provider of its own, so that the capture helpers of the fixture, which use another, cannot
    // add segments to the count.
    const X11CaptureProvider fresh;
    EXPECT_EQ(newDisplaySegments(before), 0) << "nothing is made before preparing";
    fresh.prepare();
    EXPECT_EQ(newDisplaySegments(before), 1) << "one, for a capture of the display";
    const QMap<int, qint64> prepared = ownSegments();

    const TestWindow helper(blue, {100, 100, 600, 400});
    const QRectF frame = fresh.shareableContent({}).displays.value(0).frame;
    // Each polled image is a temporary that is gone before the next try, so one segment is enough
    // however many tries it takes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestSupport::pixel(fresh.captureArea(frame), 200, 350) == blue; },
                                TestSupport::stateDeadline));
    EXPECT_EQ(ownSegments(), prepared) << "the first captures read into the prepared segment";

    // While first lives, its pixels occupy the prepared segment, so second needs another: two in
    // all.
    QImage first = fresh.captureArea(frame);
    QImage second = fresh.captureArea(frame);
    EXPECT_EQ(TestSupport::pixel(second, 200, 350), blue);
    EXPECT_EQ(newDisplaySegments(before), 2) << "a capture while another's image lives makes one more";
    // Assigning a null image drops the pixels and so gives the segment back.
    first = QImage();
    second = QImage();

    const QMap<int, qint64> kept = ownSegments();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TestSupport::pixel(fresh.captureArea(frame), 200, 350), blue);
    EXPECT_EQ(ownSegments(), kept) << "later captures reuse the kept segments";

    {
        // Three images alive at once use the two kept segments and one new one. When the array
        // goes out of scope all three are returned and one is dropped, which brings the count back
        // to two.
        const QImage held[] = {fresh.captureArea(frame), fresh.captureArea(frame), fresh.captureArea(frame)};
        EXPECT_EQ(newDisplaySegments(before), 3);
    }
    // The server lets go of a dropped segment in its own time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return newDisplaySegments(before) == 2; }, TestSupport::stateDeadline))
        << "no more than two are kept free";
}

// Preparing again makes a segment only when none is free: while the last
// capture's image lives, the next capture then finds one ready.
TEST_F(X11CaptureProviderTest, PreparingAgainMakesASegmentOnlyWhenNoneIsFree) {
    const QMap<int, qint64> before = ownSegments();
    const X11CaptureProvider fresh;
    fresh.prepare();
    // The segment from the first call is still free, so this one adds nothing.
    fresh.prepare();
    EXPECT_EQ(newDisplaySegments(before), 1);

    const QRectF frame = fresh.shareableContent({}).displays.value(0).frame;
    // Holding this image occupies the only segment, so the next prepare has to make a second.
    const QImage first = fresh.captureArea(frame);
    fresh.prepare();
    EXPECT_EQ(newDisplaySegments(before), 2) << "a free one for the next capture";
    const QMap<int, qint64> ready = ownSegments();
    const QImage second = fresh.captureArea(frame);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(ownSegments(), ready) << "the next capture reads into it";
}

struct TakeOverRow {
    std::string name;
    // The readying's steps before the capture comes. At the fixture's
    // 1920 × 1080, 32 make its pages present, the next has the server write
    // all of them, and 32 more touch them.
    int steps;
};

class ReadyingTakenOver : public testing::TestWithParam<TakeOverRow> {};

// A capture that needs a segment while one is being readied (at the start,
// or after a capture) does not wait for the readying nor make another
// segment beside it: it takes that one over at whatever step it is, and
// the readying stops.
TEST_P(ReadyingTakenOver, TheCaptureReadsIntoTheSegmentAndTheReadyingStops) {
    const TestWindow helper(blue, {100, 100, 600, 400});
    const XcbConnection connection;
    const xcb_window_t root = connection.root();
    const quint8 depth = connection.screen().root_depth;
    {
        // A grabber of its own does the waiting, in an inner scope, so that the one under test
        // starts with no segment and what the waiting used is not left in its hands.
        const X11Grabber watcher(connection);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return TestSupport::pixel(watcher.grab(root, depth, helper.rootGeometry()), 300, 200) == blue; },
            TestSupport::stateDeadline));
    }
    const X11Grabber grabber(connection);
    const QMap<int, qint64> before = ownSegments();
    // Sets up the readying without running it: the test drives each step through next(), which
    // makes it possible to stop at an exact point.
    const std::unique_ptr<X11Grabber::Readying> readying = grabber.ready(
        root, depth, QRect(0, 0, connection.screen().width_in_pixels, connection.screen().height_in_pixels));
    ASSERT_TRUE(readying);
    for (int step = 0; step < GetParam().steps; ++step)
        ASSERT_TRUE(readying->next()) << "step " << step;

    // Smaller than the screen, so the readying's read of the whole screen,
    // answered after this one, would leave the screen's top rows in it.
    const QImage image = grabber.grab(root, depth, helper.rootGeometry());
    ASSERT_EQ(image.size(), QSize(600, 400));
    // If both are stored row after row at four bytes a pixel, the image's 240,000 pixels are as
    // many as 125 rows of the 1920-pixel screen. A late read of the screen would thus overwrite
    // the whole image with rows 0 to 124, and none of the four corners would then be blue.
    for (const QPoint corner : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 399), QPoint(599, 399)})
        EXPECT_EQ(TestSupport::pixel(image, corner.x(), corner.y()), blue) << corner.x() << "," << corner.y();
    const QMap<int, qint64> now = ownSegments();
    // Compares ids whatever the size, so it also catches a small segment made just for the 600 ×
    // 400 grab, which the display-size count below would overlook.
    const QSet<int> made =
        QSet<int>(now.keyBegin(), now.keyEnd()).subtract(QSet<int>(before.keyBegin(), before.keyEnd()));
    EXPECT_EQ(made.size(), 1) << "no segment beside the one being readied";
    EXPECT_EQ(newDisplaySegments(before), 1);
    EXPECT_FALSE(readying->next()) << "the readying stops once its segment is taken over";
}

INSTANTIATE_TEST_SUITE_P(Steps, ReadyingTakenOver,
                         testing::Values(TakeOverRow{"made_and_attached", 0}, TakeOverRow{"some_pages_present", 1},
                                         TakeOverRow{"written_by_the_server", 33},
                                         TakeOverRow{"some_pages_touched", 40}),
                         TestSupport::RowName());

// A plain TEST without the fixture, so that no other provider is alive to keep anything for the
// image. Writing to the image must work after the provider is gone, as well as reading.
TEST(X11CaptureProviderImages, OutliveTheProvider) {
    const TestWindow helper(blue, {100, 100, 300, 200});
    QImage image;
    {
        const X11CaptureProvider provider;
        image = provider.captureWindow(helper.id());
    }
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(TestSupport::pixel(image, 150, 100), blue);
    image.fill(Qt::white);
    EXPECT_EQ(TestSupport::pixel(image, 150, 100), QColor(Qt::white));
}

TEST_F(X11CaptureProviderTest, AClosedWindowIsNoLongerAvailable) {
    TestWindow helper(blue, {100, 100, 300, 200});
    // Taken before closing, as the provider is later asked for this id when the window no longer
    // exists.
    const quint32 id = helper.id();
    ASSERT_TRUE(findWindow(provider.shareableContent({}), id));
    helper.close();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !findWindow(provider.shareableContent({}), id); }, TestSupport::stateDeadline));

    // A try block instead of EXPECT_THROW, because the message is checked too. An exception of
    // another type is not caught here and fails the test.
    try {
        provider.captureWindow(id);
        FAIL() << "captured a closed window";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), "That window is no longer available. Bring it to the front and try again.");
    }
}

// A window that never draws (its application hangs, say) is asked to draw
// again only while someone waits for its drawing: another window moving
// over it, for whose drawing someone waits, sends it nothing; once it has
// moved itself, which the server reports as if it had drawn, and someone
// waits for it, it is asked.
TEST_F(X11CaptureProviderTest, AWindowThatNeverDrawsIsAskedToDrawOnlyWhileSomeoneWaitsForIt) {
    X11TestWindows::DrawingWindow never(X11TestWindows::DrawingWindow::Mode::never, {300, 200, 400, 300});
    const TestWindow mover(green, {100, 100, 200, 150});
    int mapped = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (mapped = never.exposes().first) >= 1; }, TestSupport::stateDeadline))
        << "its map did not expose it";
    // The mover goes from (140, 120) to (580, 340) in steps of 40 by 20, overlapping the other
    // window, which spans x 300 to 699 and y 200 to 499, at each of them.
    for (int step = 1; step <= 12; ++step) {
        ASSERT_TRUE(TestSupport::xdotool({"windowmove", "--sync", QString::number(mover.id()),
                                          QString::number(100 + 40 * step), QString::number(100 + 20 * step)}));
        // Whatever the answer: the mover's own application paints nothing.
        provider.hasDrawn(mover.id());
    }
    EXPECT_EQ(never.exposes().first, mapped) << "exposed while nobody waited for it";

    ASSERT_TRUE(TestSupport::xdotool({"windowmove", "--sync", QString::number(never.id()), "320", "220"}));
    // hasDrawn is evaluated first, as the call is itself the waiting that leads to the request.
    // Both conditions must hold in the same try: asked again, yet still not drawn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !provider.hasDrawn(never.id()) && never.exposes().first > mapped; },
                                TestSupport::stateDeadline))
        << "never asked to draw while someone waited for it";
}

} // namespace
