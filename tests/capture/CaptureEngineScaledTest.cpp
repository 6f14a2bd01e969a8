// Runs with Qt scaling some or all displays (QT_SCALE_FACTOR or
// QT_SCREEN_SCALE_FACTORS, set by the test's declaration), so Qt's points
// differ from the X server's pixels. The helper windows are placed in X
// pixels; a screen's pixels start at the top left of its Qt geometry.
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureEngine.h"

#include "AwaitTask.h"
#include "RealDisplays.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using TestSupport::awaitTask;

namespace {

const QColor blue(0, 0, 255);

using X11TestWindows::TestWindow;

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A screen's own pixel size; the scales used here are whole numbers.
QSize pixelSize(const QScreen& screen) { return screen.geometry().size() * screen.devicePixelRatio(); }

// Where a helper window is asked to go: a 300 x 200 pixel area near the
// bottom-right corner of a screen, in X pixels, outside the top-left
// quarter. The window manager moves it a little for its frame.
QRect helperArea(const QScreen& screen) {
    const QSize size = pixelSize(screen);
    return {screen.geometry().topLeft() + QPoint(size.width() - 400, size.height() - 300), QSize(300, 200)};
}

// A point moved to the nearest even offset from an origin at or before it,
// so that Qt's points for it are whole at scale 2.
QPoint evenFrom(QPoint origin, QPoint point) {
    const QPoint offset = point - origin;
    return origin + QPoint(offset.x() & ~1, offset.y() & ~1);
}

// One helper window on every screen, all made before any is looked at: a
// helper made right after another one closed may get its window id, which
// the window manager can take for the old window.
class CaptureEngineScaledTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::any_of(screens.begin(), screens.end(), scaled));
        for (const QScreen* screen : screens)
            helpers.push_back(std::make_unique<TestWindow>(blue, helperArea(*screen)));
        for (qsizetype i = 0; i < screens.size(); ++i) {
            areas.append(shownArea(*screens[i], *helpers[size_t(i)]));
            ASSERT_FALSE(areas.last().isEmpty()) << screens[i]->name().toStdString();
        }
    }

    static bool scaled(const QScreen* screen) { return screen->devicePixelRatio() != 1; }

    // The helper's area in the screen's own pixels.
    static QRect inScreenPixels(const QScreen& screen, const QRect& rootArea) {
        return rootArea.translated(-screen.geometry().topLeft());
    }

    // Windows are painted by their own processes in their own time; the
    // helper's area in root pixels once it shows, else an empty one.
    QRect shownArea(const QScreen& screen, const TestWindow& helper) {
        const QPoint centre = inScreenPixels(screen, helperArea(screen)).center();
        engine.setBackend(CaptureEngine::Backend::rectangle);
        const bool shown = QTest::qWaitFor(
            [&] {
                const QImage image = awaitTask(engine.captureDisplay(screen, false, CaptureWindowPolicy::none()));
                return image.size() == pixelSize(screen) && TestSupport::pixel(image, centre.x(), centre.y()) == blue;
            },
            TestSupport::stateDeadline);
        return shown ? helper.rootGeometry() : QRect();
    }

    const QList<QScreen*> screens = QGuiApplication::screens();
    X11CaptureProvider provider;
    CaptureEngine engine{provider};
    // In screen order, with where each showed, in root pixels.
    std::vector<std::unique_ptr<TestWindow>> helpers;
    QList<QRect> areas;
};

struct BackendRow {
    std::string name;
    CaptureEngine::Backend backend;
    bool clean;
};

class CaptureEngineScaledDisplayTest : public CaptureEngineScaledTest,
                                       public testing::WithParamInterface<BackendRow> {};

TEST_P(CaptureEngineScaledDisplayTest, EveryDisplayIsCapturedWholeInItsOwnPixels) {
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        const QRect& area = areas[i];
        SCOPED_TRACE(screen->name().toStdString());
        engine.setBackend(GetParam().backend);
        const QImage image = awaitTask(engine.captureDisplay(*screen, GetParam().clean, CaptureWindowPolicy::none()));

        ASSERT_EQ(image.size(), pixelSize(*screen));
        const QRect helperPixels = inScreenPixels(*screen, area);
        EXPECT_EQ(TestSupport::pixel(image, helperPixels.left(), helperPixels.top()), blue);
        EXPECT_EQ(TestSupport::pixel(image, helperPixels.right(), helperPixels.bottom()), blue);
        EXPECT_NE(TestSupport::pixel(image, helperPixels.right() + 1, helperPixels.bottom() + 1), blue);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CaptureEngineScaledDisplayTest,
                         testing::Values(BackendRow{"rectangle", CaptureEngine::Backend::rectangle, true},
                                         BackendRow{"configuredClean", CaptureEngine::Backend::configured, true},
                                         BackendRow{"configuredPlain", CaptureEngine::Backend::configured, false}),
                         TestSupport::RowName());

TEST_F(CaptureEngineScaledTest, EachDisplayIsListedAtQtsFrameAndEachWindowInItsDisplaysPoints) {
    const ScreenSpace space = ScreenSpace::current();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        const QRect& area = areas[i];
        const TestWindow& helper = *helpers[size_t(i)];
        SCOPED_TRACE(screen->name().toStdString());
        const ShareableContent content = provider.shareableContent({true, true});
        const std::optional<quint32> number = provider.displayNumber(*screen);
        ASSERT_TRUE(number);
        const auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                          [&](const ShareableDisplay& d) { return d.displayID == *number; });
        ASSERT_NE(display, content.displays.end());
        EXPECT_EQ(display->frame, space.toModel(QRectF(screen->geometry())));

        const auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                         [&](const ShareableWindow& w) { return w.windowID == helper.id(); });
        ASSERT_NE(window, content.windows.end());
        const double scale = screen->devicePixelRatio();
        const QPointF topLeft =
            QPointF(screen->geometry().topLeft()) + QPointF(area.topLeft() - screen->geometry().topLeft()) / scale;
        EXPECT_EQ(window->frame, space.toModel(QRectF(topLeft, QSizeF(area.size()) / scale)));
        EXPECT_EQ(window->pointPixelScale, scale);
    }
}

TEST_F(CaptureEngineScaledTest, AWindowIsCapturedInItsPixelsAndFramedAtItsDisplaysScale) {
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        const TestWindow& helper = *helpers[size_t(i)];
        SCOPED_TRACE(screen->name().toStdString());
        const QImage raw = awaitTask(engine.captureWindow(helper.id(), true));
        const QImage framed = awaitTask(engine.captureWindow(helper.id(), false));

        EXPECT_EQ(raw.size(), QSize(300, 200));
        const int padding = int(std::ceil(48 * screen->devicePixelRatio()));
        ASSERT_EQ(framed.size(), QSize(300 + 2 * padding, 200 + 2 * padding));
        EXPECT_EQ(TestSupport::pixel(framed, padding, padding), blue);
        EXPECT_EQ(TestSupport::pixel(framed, 0, 0).alpha(), 0);
    }
}

// The workflow's road: every display captured whole, a session over the
// snapshots at the displays' frames, a drag in X pixels over the helper.
TEST_F(CaptureEngineScaledTest, AnAreaDraggedOverTheCapturesIsThatDisplaysPixels) {
    const ScreenSpace space = ScreenSpace::current();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const QScreen& screen = *screens[index];
        const QRect& area = areas[index];
        SCOPED_TRACE(screen.name().toStdString());
        engine.setBackend(CaptureEngine::Backend::configured);
        std::vector<AreaSelectionSession::Surface> surfaces;
        for (const QScreen* each : screens)
            surfaces.push_back({space.toModel(QRectF(each->geometry())),
                                awaitTask(engine.captureDisplay(*each, true, CaptureWindowPolicy::none()))});
        RealDisplays::Outcome outcome;
        AreaSelectionSession session(
            surfaces, [&outcome] { ++outcome.draws; },
            [&outcome](std::optional<AreaSelectionSession::Selection> selection) {
                ++outcome.calls;
                outcome.last = selection;
            });
        const QPoint origin = screen.geometry().topLeft();
        const QPoint start = evenFrom(origin, area.topLeft() + QPoint(20, 20));
        const QPoint end = evenFrom(origin, area.bottomRight() - QPoint(20, 20));
        const QRect drag(start, QSize(end.x() - start.x(), end.y() - start.y()));
        ASSERT_TRUE(RealDisplays::presentAndWaitForDrawing(session, outcome, drag.topLeft()));
        ASSERT_TRUE(RealDisplays::xdotool({QStringLiteral("mousedown"), QStringLiteral("1"),
                                           QStringLiteral("mousemove"), QString::number(end.x()),
                                           QString::number(end.y()), QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, TestSupport::stateDeadline));

        ASSERT_TRUE(outcome.last.has_value());
        EXPECT_EQ(outcome.last->surfaceIndex, index);
        EXPECT_EQ(outcome.last->pixels, QRectF(inScreenPixels(screen, drag)));
        const QImage crop = surfaces[size_t(index)].image.copy(outcome.last->pixels.toRect());
        EXPECT_EQ(TestSupport::pixel(crop, 0, 0), blue);
        EXPECT_EQ(TestSupport::pixel(crop, crop.width() - 1, crop.height() - 1), blue);
    }
}

} // namespace
