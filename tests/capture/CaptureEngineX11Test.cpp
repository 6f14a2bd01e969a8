/*
 * Runs the engine with the real X11 provider on a live display and judges it by the pixels it
 * returns. Blue helper windows are painted by other processes and red ones belong to the test
 * itself, which makes leaving out our own windows visible as a colour. Windows appear in their own
 * time, so a test first polls the screen until it shows what is expected and then captures through
 * the engine.
 */
#include "capture/CaptureEngine.h"

#include "AwaitTask.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "document/LabError.h"
#include "document/RenderSnapshot.h"
#include "platform/X11CaptureProvider.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

using X11TestWindows::ownWindow;
using X11TestWindows::TestWindow;

// Registered during static initialisation, so its set-up runs before the first test. GoogleTest
// owns and deletes the object; the variable exists to make the registration happen.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

class CaptureEngineX11Test : public testing::Test {
protected:
    QImage display(bool clean, const CaptureWindowPolicy& policy) {
        return awaitTask(engine.captureDisplay(*QGuiApplication::primaryScreen(), clean, policy));
    }
    // Windows are painted by their own processes in their own time.
    bool screenShows(QPoint point, const QColor& colour) {
        // Polls with the provider's plain area capture of the first listed display, not through
        // the engine, so the wait does not depend on the code under test. Gives false once the
        // deadline has passed.
        return QTest::qWaitFor(
            [&] {
                return TestSupport::pixel(provider.captureArea(provider.shareableContent({}).displays.value(0).frame),
                                          point.x(), point.y()) == colour;
            },
            TestSupport::stateDeadline);
    }

    X11CaptureProvider provider;
    CaptureEngine engine{provider};
};

// A helper's blue window with an own red window over its right part.
struct DisplayRow {
    std::string name;
    CaptureEngine::Backend backend;
    // Whether the policy lists our window as one to keep, or is empty.
    bool policyNamesOwnWindow;
    // The colour expected where our window covers the helper: red if ours is in the image, blue if
    // it was left out and the helper shows through.
    QColor overHelper;
};

class CaptureEngineDisplayTest : public CaptureEngineX11Test, public testing::WithParamInterface<DisplayRow> {};

TEST_P(CaptureEngineDisplayTest, OwnWindowsShowOnlyWhereTheBackendAndPolicyLetThem) {
    const DisplayRow& row = GetParam();
    const TestWindow helper(blue, {100, 100, 600, 400});
    const std::unique_ptr<QWidget> own = ownWindow(red, {400, 250, 500, 400});
    // The helper spans x 100 to 700 and our window starts at x 400, y 250. So (200, 350) lies on
    // the helper alone and (550, 400) on both, each well inside the edges, where a small shift by
    // the window manager does no harm.
    const QPoint helperOnly(200, 350), overHelper(550, 400);
    ASSERT_TRUE(screenShows(helperOnly, blue));
    // Also proves the stacking: without our window on top, a blue pixel in the capture would say
    // nothing about leaving it out.
    ASSERT_TRUE(screenShows(overHelper, red));

    // The own window stands for an ordinary window of ours that is in front.
    const qint32 self = CaptureWindowPolicy::ownProcessID();
    const CaptureWindowPolicy policy = row.policyNamesOwnWindow
                                           ? CaptureWindowPolicy(self, self, {{quint32(own->winId()), true, false, 0}})
                                           : CaptureWindowPolicy::none();
    engine.setBackend(row.backend);
    // Clean is asked for in every row; the rectangle backend shows our window all the same.
    const QImage image = display(true, policy);

    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(TestSupport::pixel(image, helperOnly.x(), helperOnly.y()), blue);
    EXPECT_EQ(TestSupport::pixel(image, overHelper.x(), overHelper.y()), row.overHelper);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, CaptureEngineDisplayTest,
    testing::Values(DisplayRow{"rectangleShowsOwnWindow", CaptureEngine::Backend::rectangle, false, red},
                    DisplayRow{"configuredLeavesOwnWindowOut", CaptureEngine::Backend::configured, false, blue},
                    DisplayRow{"configuredKeepsNamedOwnWindow", CaptureEngine::Backend::configured, true, red}),
    TestSupport::RowName());

TEST_F(CaptureEngineX11Test, AFramedWindowIsLargerByThePaddingAndKeepsItsOwnPixels) {
    const TestWindow helper(blue, {200, 200, 300, 200});
    // Covers the helper from x 350 on, which is its right half.
    const std::unique_ptr<QWidget> own = ownWindow(red, {350, 150, 300, 300});
    ASSERT_TRUE(screenShows({400, 300}, red));

    const QImage raw = awaitTask(engine.captureWindow(helper.id(), true));
    const QImage framed = awaitTask(engine.captureWindow(helper.id(), false));

    ASSERT_EQ(raw.size(), QSize(300, 200));
    // This pixel is at about (450, 300) on the screen, under our red window. Blue means that the
    // window's own content was read, not the screen's.
    EXPECT_EQ(TestSupport::pixel(raw, 250, 100), blue) << "the covered half is the helper's own";
    ASSERT_EQ(framed.size(), QSize(300 + 2 * 48, 200 + 2 * 48));
    EXPECT_EQ(TestSupport::pixel(framed, 48 + 250, 48 + 100), blue);
    EXPECT_EQ(TestSupport::pixel(framed, 48 + 10, 48 + 10), blue);
    EXPECT_EQ(TestSupport::pixel(framed, 0, 0).alpha(), 0);
}

// An unannotated capture is exported as it was captured, so the colour space
// it carries is the one its PNG declares.
struct ExportRow {
    std::string name;
    CaptureEngine::Backend backend;
    bool clean;
    // Its value is passed on as captureWindow's raw argument; when set, clean is not used.
    std::optional<bool> rawWindow; // a window capture instead of the display
};

class CaptureEngineExportTest : public CaptureEngineX11Test, public testing::WithParamInterface<ExportRow> {};

TEST_P(CaptureEngineExportTest, ACaptureExportsAsSrgb) {
    const ExportRow& row = GetParam();
    const TestWindow helper(blue, {200, 200, 300, 200});
    ASSERT_TRUE(screenShows({350, 300}, blue));
    engine.setBackend(row.backend);
    const QImage image = row.rawWindow ? awaitTask(engine.captureWindow(helper.id(), *row.rawWindow))
                                       : display(row.clean, CaptureWindowPolicy::none());

    const QColorSpace srgb(QColorSpace::SRgb);
    EXPECT_TRUE(image.colorSpace() == srgb) << image.colorSpace().description().toStdString();
    // Encodes the capture with no annotations and reads it back, so the check is on the colour
    // space written to the PNG and not on the one held in memory.
    const QImage exported = QImage::fromData(RenderSnapshot(image, {}).pngData(), "PNG");
    EXPECT_TRUE(exported.colorSpace() == srgb) << exported.colorSpace().description().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Captures, CaptureEngineExportTest,
    testing::Values(ExportRow{"rectangleDisplay", CaptureEngine::Backend::rectangle, true, std::nullopt},
                    ExportRow{"configuredCleanDisplay", CaptureEngine::Backend::configured, true, std::nullopt},
                    ExportRow{"configuredPlainDisplay", CaptureEngine::Backend::configured, false, std::nullopt},
                    ExportRow{"rawWindow", CaptureEngine::Backend::configured, true, true},
                    ExportRow{"framedWindow", CaptureEngine::Backend::configured, true, false}),
    TestSupport::RowName());

TEST_F(CaptureEngineX11Test, AnUnmappedOrClosedWindowIsNoLongerAvailable) {
    const std::unique_ptr<QWidget> own = ownWindow(red, {600, 200, 300, 200});
    // Both ids are taken while the windows still exist. One window is then merely hidden and the
    // other is gone for good.
    const quint32 unmapped = quint32(own->winId());
    own->hide();
    TestWindow helper(blue, {200, 200, 300, 200});
    const quint32 closed = helper.id();
    helper.close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A window that is still listed but off screen is fine here. Waiting matters because
            // the server may report either one as visible for a moment after hide() or close().
            for (const ShareableWindow& window : provider.shareableContent({}).windows)
                if (window.isOnScreen && (window.windowID == unmapped || window.windowID == closed)) return false;
            return true;
        },
        TestSupport::stateDeadline));

    for (const quint32 windowID : {unmapped, closed}) {
        try {
            awaitTask(engine.captureWindow(windowID, false));
            // Does not leave the test as FAIL() would, so the second window is tried even if the
            // first was captured.
            ADD_FAILURE() << "captured window " << windowID;
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), "That window is no longer available. Bring it to the front and try again.");
        }
    }
}

} // namespace
