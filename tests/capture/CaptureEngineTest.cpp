/*
 * Drives CaptureEngine against a hand-written provider that serves a fixed list of displays and
 * windows, records what it is asked for and fails on demand. A test adjusts the provider's fields,
 * awaits a capture or a preparation, then checks the image, the recorded calls and the filters the
 * engine keeps per display number. Many tests are really about call counts: a content query that
 * does not happen shows that a cached filter was used. Engine and provider are built anew for each
 * test, so counts start at zero and the cache starts empty.
 */
#include "capture/CaptureEngine.h"

#include "AwaitTask.h"
#include "TestSupport.h"
#include "document/LabError.h"
#include "platform/CaptureProvider.h"
#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

using TestSupport::awaitTask;

namespace {

// One colour per capture call of the provider, so a single pixel tells which of the three calls
// made an image.
const QColor areaColour(200, 30, 30);
const QColor cleanColour(30, 30, 200);
const QColor windowColour(30, 200, 30);

// Compared whole with the error's message, so a change of wording or punctuation in the engine
// fails these tests.
const QString tooLarge = "This image is too large. Vantrel currently supports images up to 32 million pixels.";
const QString displayGone = "That display is no longer available. Try capturing again.";
const QString windowGone = "That window is no longer available. Bring it to the front and try again.";

// The colours used here are opaque, so every pixel has alpha 255; the window tests rely on that to
// tell window pixels from transparent padding.
QImage filled(QSizeF size, const QColor& colour) {
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A window system described by hand. The engine awaits every call, so the
// workers that make them never overlap.
class FakeProvider : public CaptureProvider {
public:
    // Counted before the hook runs, so a preparation that throws is counted too.
    void prepare() const override {
        ++preparations;
        if (whilePreparing) whilePreparing();
    }
    // The count and the query are recorded first and the content is copied last, after the hook
    // has finished. The query does not filter anything: off-screen windows are returned even when
    // only on-screen ones are asked for.
    ShareableContent shareableContent(ContentQuery query) const override {
        ++contentQueries;
        lastQuery = query;
        if (whileListing) whileListing();
        return content;
    }
    // A screen whose name has no entry gets no number, which is how the Unnumbered display is
    // modelled.
    std::optional<quint32> displayNumber(const QScreen& screen) const override {
        if (!numbers.contains(screen.name())) return std::nullopt;
        return numbers.value(screen.name());
    }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    QImage captureArea(const QRectF& area) const override {
        areas.append(area);
        return returnsNull ? QImage() : filled(area.size(), areaColour);
    }
    // The filter is recorded before the failure is thrown, so refused captures show up in
    // pixelCaptures() as well. The thrown type is not a LabError, which lets a test see whether
    // the engine passes foreign errors through.
    QImage captureDisplay(const ContentFilter& filter) const override {
        filters.append(filter);
        if (failsFilteredCapture) throw std::system_error(-3801, std::generic_category(), "refused");
        return returnsNull ? QImage() : filled(filter.display.frame.size(), cleanColour);
    }
    // An unknown id gives a null image, the same as returnsNull does; the request is recorded in
    // both cases.
    QImage captureWindow(quint32 windowID) const override {
        windowCaptures.append(windowID);
        for (const ShareableWindow& window : content.windows)
            if (window.windowID == windowID && !returnsNull) return filled(window.frame.size(), windowColour);
        return {};
    }
    bool hasDrawn(quint32) const override { return true; }

    // Zero means that no pixels were asked for by any of the three calls, not even in an attempt
    // that failed.
    int pixelCaptures() const { return int(areas.size() + filters.size() + windowCaptures.size()); }

    ShareableContent content;
    QMap<QString, quint32> numbers;
    // Runs on the worker while the content is listed.
    std::function<void()> whileListing;
    // Runs inside prepare() on the thread that called it; it may throw to make the preparation
    // fail, or sleep to make it long.
    std::function<void()> whilePreparing;
    bool failsFilteredCapture = false;
    bool returnsNull = false;
    // The records are mutable because the provider's interface is const throughout.
    mutable int preparations = 0;
    mutable int contentQueries = 0;
    mutable ContentQuery lastQuery;
    mutable QList<QRectF> areas;
    mutable QList<ContentFilter> filters;
    mutable QList<quint32> windowCaptures;
};

// Owner of the windows that are not ours. With this application alone in the content, there is
// nothing of this process to exclude.
const RunningApplication other{4242, 17, "other"};

ShareableWindow window(quint32 id, const RunningApplication& owner, QSizeF size, bool onScreen = true) {
    ShareableWindow w;
    w.windowID = id;
    w.frame = QRectF(QPointF(100, 100), size);
    w.owningApplication = owner;
    w.isOnScreen = onScreen;
    return w;
}

// Throws instead of returning null, so a run without the expected display layout stops with a
// plain message.
QScreen& screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return *screen;
    throw std::runtime_error("the test displays are not configured");
}

// The displays are laid out by CaptureEngineDisplays.json: Main (1000 x 800)
// is the primary one (Qt's offscreen platform orders screens by name), Side
// (640 x 480) and Wide (8000 x 4500) stand to its right, top-aligned, and
// Unnumbered has no display number.
class CaptureEngineTest : public testing::Test {
protected:
    CaptureEngineTest() {
        provider.numbers = {{"Main", 1}, {"Side", 2}, {"Wide", 3}};
        // These frames have y growing upwards from the bottom of Main, unlike Qt's. Top-aligned
        // with Main's 800 points, Side starts at 800 - 480 = 320 and Wide at 800 - 4500 = -3700;
        // Wide's x is 1000 + 640 = 1640.
        provider.content.displays = {
            {1, {0, 0, 1000, 800}}, {2, {1000, 320, 640, 480}}, {3, {1640, -3700, 8000, 4500}}};
        provider.content.applications = {other, RunningApplication::current()};
        // 77 is ours, 88 is an ordinary visible window, 99 is off screen, and 55 is just small
        // enough by itself but too large once the frame allowance is added.
        provider.content.windows = {window(77, RunningApplication::current(), {400, 300}),
                                    window(88, other, {300, 200}), window(99, other, {300, 200}, false),
                                    window(55, other, {8000, 3980})};
    }

    QImage clean(const QString& screen, const CaptureWindowPolicy& policy = CaptureWindowPolicy::none()) {
        return awaitTask(engine.captureDisplay(screenNamed(screen), true, policy));
    }
    // Gives the message of the LabError a task ends with, or "no error" if it succeeds, so that a
    // comparison fails readably. Other exception types pass through to the test, which is why the
    // std::system_error case has its own try block.
    template <typename T>
    QString failure(QCoro::Task<T> task) {
        try {
            awaitTask(std::move(task));
        } catch (const LabError& error) {
            return error.message();
        }
        return "no error";
    }

    // Our application in front with our window 77 and the other's window 88
    // visible: only 77 is ours, so only 77 can be kept.
    const CaptureWindowPolicy keepsWindow{CaptureWindowPolicy::ownProcessID(),
                                          CaptureWindowPolicy::ownProcessID(),
                                          {{77, true, false, 0}, {88, true, false, 0}}};
    // Declared before the engine, which works on it: members are destroyed in reverse order, so
    // the engine goes first.
    FakeProvider provider;
    CaptureEngine engine{provider};
};

// Looking up a raw value is exact: another case, a trailing space or a part of the text finds
// nothing. Titles are separate strings from the raw values.
TEST(CaptureEngineBackend, RawValuesInMenuOrder) {
    using Backend = CaptureEngine::Backend;
    ASSERT_EQ(Backend::allCases().size(), 2u);
    EXPECT_EQ(Backend::allCases()[0], Backend::rectangle);
    EXPECT_EQ(Backend::allCases()[1], Backend::configured);
    EXPECT_EQ(Backend(Backend::rectangle).rawValue(), "Rectangle API (15.2+)");
    EXPECT_EQ(Backend(Backend::configured).rawValue(), "Configured SDR API (26+)");
    EXPECT_EQ(Backend::fromRawValue(u"Rectangle API (15.2+)"), Backend::rectangle);
    EXPECT_EQ(Backend::fromRawValue(u"Configured SDR API (26+)"), Backend::configured);
    EXPECT_FALSE(Backend::fromRawValue(u"configured sdr api (26+)"));
    EXPECT_FALSE(Backend::fromRawValue(u"Rectangle API (15.2+) "));
    EXPECT_FALSE(Backend::fromRawValue(u"rectangle"));
    // What menus show names this desktop's ways of reading the screen.
    EXPECT_EQ(Backend(Backend::rectangle).title(), "X11 SHM");
    EXPECT_EQ(Backend(Backend::configured).title(), "X11 Composite");
}

TEST_F(CaptureEngineTest, StartsConfiguredWithAnEmptyCache) {
    EXPECT_EQ(engine.backend(), CaptureEngine::Backend::configured);
    EXPECT_TRUE(engine.screenFilters().isEmpty());
}

TEST_F(CaptureEngineTest, CleanCapturesAskForTheContentOncePerDisplayUntilTheScreensChange) {
    // The first capture lists the content and keeps the filter it builds. The second reuses it, so
    // there are two captures but one query.
    const QImage first = clean("Main");
    clean("Main");
    EXPECT_EQ(provider.contentQueries, 1);
    EXPECT_FALSE(provider.lastQuery.excludingDesktopWindows);
    EXPECT_FALSE(provider.lastQuery.onScreenWindowsOnly);
    ASSERT_EQ(provider.filters.size(), 2);
    EXPECT_EQ(provider.filters[0].display.displayID, 1u);
    EXPECT_EQ(provider.filters[0].excludedApplications, QList<RunningApplication>{RunningApplication::current()});
    EXPECT_TRUE(provider.filters[0].exceptingWindows.isEmpty());
    EXPECT_EQ(first.size(), QSize(1000, 800));
    EXPECT_EQ(TestSupport::pixel(first, 10, 10), cleanColour);
    EXPECT_TRUE(provider.areas.isEmpty());

    // The cache is checked straight after post(), without running the event loop, so the engine
    // has to drop its filters during the call.
    ScreenChanges::shared().post();
    EXPECT_TRUE(engine.screenFilters().isEmpty());
    clean("Main");
    EXPECT_EQ(provider.contentQueries, 2);
}

TEST_F(CaptureEngineTest, PreparingReadiesTheProviderAndTheFilterOfEveryNumberedDisplay) {
    awaitTask(engine.prepare());
    EXPECT_EQ(provider.preparations, 1);
    // Unnumbered is passed over without failing the preparation, while Wide gets a filter although
    // it is too large to be captured.
    EXPECT_EQ(engine.screenFilters().keys(), (QList<quint32>{1, 2, 3}));
    // How many queries preparing takes is left open; what counts is that the captures after it add
    // none.
    const int queries = provider.contentQueries;

    clean("Main");
    clean("Side");
    EXPECT_EQ(provider.contentQueries, queries) << "the first clean captures list nothing";
    EXPECT_EQ(provider.preparations, 1);
    EXPECT_EQ(provider.filters.size(), 2);
}

// Once a capture is over, the next one's buffer is readied a moment later on
// a worker, not on the capture's road; a failure there is left to the
// capture that would need the buffer, and later captures ready it again.
TEST_F(CaptureEngineTest, TheNextCapturesBufferIsReadiedAMomentAfterACapture) {
    // Atomic because the hook runs on a worker while the test's thread polls them.
    std::atomic<int> prepared = 0;
    std::atomic<bool> fails = true;
    provider.whilePreparing = [&] {
        ++prepared;
        if (fails) throw LabError(QStringLiteral("Vantrel could not read the screen. Try again."));
    };
    engine.prepareNextCapture();
    engine.prepareNextCapture();
    // Still zero after both calls have returned: they schedule the work and do not do it
    // themselves.
    EXPECT_EQ(prepared, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared == 1; }, TestSupport::stateDeadline));

    // The first preparation threw. A later request must still get through to the provider, which
    // raises the count to 2.
    fails = false;
    engine.prepareNextCapture();
    EXPECT_TRUE(QTest::qWaitFor([&] { return prepared == 2; }, TestSupport::stateDeadline));
    EXPECT_EQ(clean("Main").size(), QSize(1000, 800));
}

// An engine that goes while its provider still prepares (a quit right after
// the start) waits for that work, so nothing it started outlives it.
TEST(CaptureEngineLifetime, AnEngineThatGoesWaitsForItsProvidersWork) {
    FakeProvider provider;
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    provider.whilePreparing = [&] {
        started = true;
        // Work that takes a while yet once the engine is told to go.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    };
    auto engine = std::make_unique<CaptureEngine>(provider);
    QCoro::Task<> preparing = engine->prepare();
    // The engine may go only once the worker is inside the hook; otherwise there might be no
    // running work to wait for and the test would show nothing.
    while (!started)
        std::this_thread::yield();
    // The hook sets finished about 100 ms after started, so finding it true right after this line
    // means that the destructor waited.
    engine.reset();
    EXPECT_TRUE(finished);
    // The preparation's end, delivered now, finds no engine and stops.
    QCoreApplication::processEvents();
}

TEST_F(CaptureEngineTest, AFailedPreparationReachesTheCaller) {
    provider.whilePreparing = [] { throw LabError(QStringLiteral("Vantrel could not read the screen. Try again.")); };
    EXPECT_EQ(failure(engine.prepare()), "Vantrel could not read the screen. Try again.");
    EXPECT_TRUE(engine.screenFilters().isEmpty());

    provider.whilePreparing = nullptr;
    // The second way to fail: the provider prepares, but the content lists no application of this
    // process, so no clean filter can be built.
    provider.content.applications = {other};
    EXPECT_EQ(failure(engine.prepare()), "Vantrel could not prepare a clean screen capture. Try again.");
}

TEST_F(CaptureEngineTest, AFilterListedBeforeAScreenChangeIsNotKept) {
    // Posts the change on the thread ScreenChanges lives on and holds the worker until it is
    // delivered, so it surely falls within the listing. This needs the awaiting test thread to
    // keep running its event loop; a blocking wait there would deadlock.
    provider.whileListing = [] {
        QMetaObject::invokeMethod(
            &ScreenChanges::shared(), [] { ScreenChanges::shared().post(); }, Qt::BlockingQueuedConnection);
    };
    clean("Main");
    EXPECT_TRUE(engine.screenFilters().isEmpty());

    // The first capture's listing was the first query. The next capture lists again and keeps its
    // filter, and the one after reuses it, which makes two in all.
    provider.whileListing = nullptr;
    clean("Main");
    clean("Main");
    EXPECT_EQ(provider.contentQueries, 2);
}

TEST_F(CaptureEngineTest, AFailedFilteredCaptureEmptiesTheCacheForEveryDisplay) {
    clean("Main");
    clean("Side");
    ASSERT_EQ(engine.screenFilters().keys(), (QList<quint32>{1, 2}));

    // Main's capture fails with a filter from the cache, yet Side's filter has to go too: it may
    // be just as stale.
    provider.failsFilteredCapture = true;
    try {
        clean("Main");
        FAIL() << "the failed capture was not reported";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), -3801) << "the provider's error comes through unchanged";
    }
    EXPECT_TRUE(engine.screenFilters().isEmpty());

    // Main and Side took one query each and the failing capture took none, so Side having to list
    // again makes three.
    provider.failsFilteredCapture = false;
    clean("Side");
    EXPECT_EQ(provider.contentQueries, 3);
}

TEST_F(CaptureEngineTest, AFilterThatKeepsAnOwnWindowIsNeverCached) {
    clean("Main");
    // Needs a filter of its own, hence the second query. The policy also names 88, but that window
    // belongs to another application and is not among the exceptions.
    clean("Main", keepsWindow);
    ASSERT_EQ(provider.filters.size(), 2);
    EXPECT_EQ(provider.filters[1].exceptingWindows, QSet<quint32>{77});
    EXPECT_EQ(provider.contentQueries, 2);
    ASSERT_TRUE(engine.screenFilters().contains(1));
    EXPECT_TRUE(engine.screenFilters()[1].exceptingWindows.isEmpty());

    // Still two queries: the plain filter from the first capture survived the keeping one and is
    // used again.
    clean("Main");
    EXPECT_EQ(provider.contentQueries, 2);
    EXPECT_TRUE(provider.filters[2].exceptingWindows.isEmpty());
}

// The reverse order of the test above: the keeping capture's filter must not be left behind for
// the plain capture, which would then show window 77.
TEST_F(CaptureEngineTest, AKeepingCaptureFirstLeavesTheCacheToTheNextEmptyPolicy) {
    clean("Main", keepsWindow);
    EXPECT_TRUE(engine.screenFilters().isEmpty());
    clean("Main");
    EXPECT_EQ(provider.contentQueries, 2);
    ASSERT_EQ(provider.filters.size(), 2);
    EXPECT_TRUE(provider.filters[1].exceptingWindows.isEmpty());
    EXPECT_EQ(engine.screenFilters().keys(), QList<quint32>{1});
}

TEST_F(CaptureEngineTest, TheRectangleBackendIgnoresCleanAndPolicy) {
    engine.setBackend(CaptureEngine::Backend::rectangle);
    const QImage image = clean("Side", keepsWindow);
    EXPECT_EQ(provider.contentQueries, 0);
    EXPECT_TRUE(provider.filters.isEmpty());
    // Side's frame in the provider's upward coordinates, worked out without listing the content.
    EXPECT_EQ(provider.areas, QList<QRectF>{QRectF(1000, 320, 640, 480)});
    EXPECT_EQ(TestSupport::pixel(image, 10, 10), areaColour);
    EXPECT_TRUE(engine.screenFilters().isEmpty());
}

// Composed like a clean capture, only with nothing left out: the configured
// method is the one timed and used whether or not the capture is clean.
TEST_F(CaptureEngineTest, AConfiguredCaptureThatIsNotCleanIsComposedWithNothingLeftOut) {
    // The policy would keep window 77, but without clean it plays no part: no application is
    // excluded, so there is nothing to except. The frame comes from the screen, not from a query.
    const QImage image = awaitTask(engine.captureDisplay(screenNamed("Main"), false, keepsWindow));
    EXPECT_EQ(provider.contentQueries, 0);
    EXPECT_TRUE(provider.areas.isEmpty());
    ASSERT_EQ(provider.filters.size(), 1);
    EXPECT_EQ(provider.filters[0].display.frame, QRectF(0, 0, 1000, 800));
    EXPECT_TRUE(provider.filters[0].excludedApplications.isEmpty());
    EXPECT_TRUE(provider.filters[0].exceptingWindows.isEmpty());
    EXPECT_EQ(image.size(), QSize(1000, 800));
    EXPECT_TRUE(engine.screenFilters().isEmpty());
}

// The engine refuses instead of returning an image that might show our own windows.
TEST_F(CaptureEngineTest, WithoutAnApplicationOfThisProcessNoCleanCaptureIsPrepared) {
    provider.content.applications = {other};
    EXPECT_EQ(failure(engine.captureDisplay(screenNamed("Main"), true, CaptureWindowPolicy::none())),
              "Vantrel could not prepare a clean screen capture. Try again.");
    EXPECT_EQ(provider.pixelCaptures(), 0);
    EXPECT_TRUE(engine.screenFilters().isEmpty());
}

TEST_F(CaptureEngineTest, NoImageFromTheProviderIsAFailure) {
    // Puts a filter for another display in the cache, so the check after the failure shows that a
    // null image empties the whole cache, as a thrown error does.
    clean("Side");
    provider.returnsNull = true;
    EXPECT_EQ(failure(engine.captureDisplay(screenNamed("Main"), true, CaptureWindowPolicy::none())),
              "Capture returned no SDR image.");
    EXPECT_TRUE(engine.screenFilters().isEmpty());
    EXPECT_EQ(failure(engine.captureDisplay(screenNamed("Main"), false, CaptureWindowPolicy::none())),
              "Capture returned no SDR image.");
    EXPECT_EQ(failure(engine.captureWindow(88, true)), "Window capture returned no image.");
}

struct DisplayGoneRow {
    std::string name;
    QString screen;
    // The display numbers left in the provider's content for this row.
    QList<quint32> listedDisplays;
};

class DisplayGoneTest : public CaptureEngineTest, public testing::WithParamInterface<DisplayGoneRow> {};

TEST_P(DisplayGoneTest, SaysTheDisplayIsNoLongerAvailable) {
    QList<ShareableDisplay> listed;
    for (const ShareableDisplay& display : provider.content.displays)
        if (GetParam().listedDisplays.contains(display.displayID)) listed.append(display);
    provider.content.displays = listed;
    EXPECT_EQ(failure(engine.captureDisplay(screenNamed(GetParam().screen), true, CaptureWindowPolicy::none())),
              displayGone);
    EXPECT_EQ(provider.pixelCaptures(), 0);
}

// The two ways to lose a display: the provider has no number for the screen although all displays
// are listed, or it gives number 2 but the content has no such display.
INSTANTIATE_TEST_SUITE_P(Displays, DisplayGoneTest,
                         testing::Values(DisplayGoneRow{"noDisplayNumber", "Unnumbered", {1, 2, 3}},
                                         DisplayGoneRow{"notInTheContent", "Side", {1, 3}}),
                         TestSupport::RowName());

// Wide has 8000 x 4500 = 36 million pixels, above the limit of 32 million. Both backends refuse it
// before listing or capturing anything.
TEST_F(CaptureEngineTest, AnOversizedDisplayIsRefusedBeforeAnythingIsAsked) {
    for (const CaptureEngine::Backend backend : CaptureEngine::Backend::allCases()) {
        engine.setBackend(backend);
        EXPECT_EQ(failure(engine.captureDisplay(screenNamed("Wide"), true, CaptureWindowPolicy::none())), tooLarge);
    }
    EXPECT_EQ(provider.contentQueries, 0);
    EXPECT_EQ(provider.pixelCaptures(), 0);
}

TEST_F(CaptureEngineTest, AWindowIsRefusedWithTheFrameAllowanceBeforeItIsCaptured) {
    // 8000 x 3980 fits the budget by itself; with 160 points on each axis it
    // counts as 8160 x 4140.
    EXPECT_EQ(failure(engine.captureWindow(55, true)), tooLarge);
    EXPECT_TRUE(provider.windowCaptures.isEmpty());
}

struct WindowSizeRow {
    std::string name;
    bool raw;
    QSize size;
    // Where the window's top-left pixel lies in the resulting image.
    QPoint windowCorner;
};

class WindowCaptureTest : public CaptureEngineTest, public testing::WithParamInterface<WindowSizeRow> {};

TEST_P(WindowCaptureTest, FramesUnlessRaw) {
    const QImage image = awaitTask(engine.captureWindow(88, GetParam().raw));
    EXPECT_TRUE(provider.lastQuery.excludingDesktopWindows);
    EXPECT_TRUE(provider.lastQuery.onScreenWindowsOnly);
    EXPECT_EQ(provider.windowCaptures, QList<quint32>{88});
    EXPECT_EQ(image.size(), GetParam().size);
    const QPoint corner = GetParam().windowCorner;
    EXPECT_EQ(TestSupport::pixel(image, corner.x(), corner.y()), windowColour);
    // The corner is the window's own opaque pixel when raw, and transparent padding when framed.
    EXPECT_EQ(TestSupport::pixel(image, 0, 0).alpha(), GetParam().raw ? 255 : 0);
}

// Framing adds 48 on each side: 300 + 96 = 396 and 200 + 96 = 296, with the window starting at
// (48, 48).
INSTANTIATE_TEST_SUITE_P(Windows, WindowCaptureTest,
                         testing::Values(WindowSizeRow{"raw", true, {300, 200}, {0, 0}},
                                         WindowSizeRow{"framed", false, {396, 296}, {48, 48}}),
                         TestSupport::RowName());

struct WindowGoneRow {
    std::string name;
    quint32 windowID;
};

class WindowGoneTest : public CaptureEngineTest, public testing::WithParamInterface<WindowGoneRow> {};

// The provider hands out window 99 despite the on-screen query, so the engine has to look at
// isOnScreen itself. Both rows must fail before the provider is asked for pixels.
TEST_P(WindowGoneTest, SaysTheWindowIsNoLongerAvailable) {
    EXPECT_EQ(failure(engine.captureWindow(GetParam().windowID, false)), windowGone);
    EXPECT_TRUE(provider.windowCaptures.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowGoneTest,
                         testing::Values(WindowGoneRow{"offScreen", 99}, WindowGoneRow{"unknown", 12345}),
                         TestSupport::RowName());

} // namespace
