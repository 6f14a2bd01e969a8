// Smart Capture's work on a live display: reading the accessibility tree of
// the fixture application with 1,800 elements on screen (the node budget),
// freezing a 2560 x 1440 window against a raw grab of the same area, and the
// refusal of a window that never draws.
// Counters: the walk's median, the fewest elements a walk read and the most
// elements a walk found unanswered. A walk that read fewer than the
// fixture's 1,800 elements (its time budget ran out, or it found no window)
// timed something else than a whole walk: the walk then gives no figure,
// only a sentence saying why. Both captures are read on a worker and
// awaited, as the application reads them. The refusal's counter is the
// longest time from the freeze's start to its refusal.
//
// Runs on a private 3840 x 2160 Xvfb that it starts itself, inside a D-Bus
// session of its own for the accessibility bus:
//
//   dbus-run-session -- build/bench/smartcapture_live_bench
//
// One that cannot measure says why in one line on standard error and exits
// with status 1, once it has ended its Xvfb and the fixture.

#include "base/OnWorker.h"
#include "document/LabError.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "platform/XcbConnection.h"
#include "smartcapture/AXReader.h"
#include "smartcapture/SpikeCapture.h"
#include "smartcapture/SpikeError.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include "AccessibilityOn.h"
#include "BenchAwait.h"
#include "BenchFailure.h"
#include "OwnedProcess.h"
#include "PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using BenchAwait::awaitWithin;
using BenchAwait::waitUntil;
using BenchAwait::waitUntilExposed;

X11CaptureProvider* provider = nullptr;
// The provider's workers, which go before it.
QThreadPool* workers = nullptr;
WindowSource fixtureWindow;
WindowSource frozenWindow;

// A tree's read or a capture that takes longer is hung, not slow.
constexpr std::chrono::seconds awaitBound{30};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What a whole walk of the fixture reads: its elements up to the node budget.
constexpr qsizetype fixtureElements = AXReader::defaultNodeBudget;

// One read of the fixture's tree, as Smart Capture reads it: what it read,
// or why it read nothing.
struct Walk {
    AXSnapshot snapshot;
    QString failure;
};

Walk walkFixtureTree() {
    try {
        return {awaitWithin(AXReader::readWindow(AccessibilityThread::shared(), nullptr, fixtureWindow.pid,
                                                 fixtureWindow.bounds),
                            awaitBound, QStringLiteral("a read of the fixture's tree")),
                {}};
    } catch (const SpikeError& failure) {
        return {{}, failure.message()};
    }
}

// Why a walk that read less than the fixture gives no figure.
QString shortWalk(const Walk& walk, std::size_t number) {
    const QString why = walk.failure.isEmpty()
                            ? QStringLiteral("read %1 of the fixture's %2 elements in %3 ms (its time budget is %4 ms)")
                                  .arg(walk.snapshot.nodes.size())
                                  .arg(fixtureElements)
                                  .arg(walk.snapshot.elapsedMS, 0, 'f', 1)
                                  .arg(AXReader::defaultTimeBudget)
                            : QStringLiteral("read nothing: %1").arg(walk.failure);
    return QStringLiteral("walk %1 %2; a short walk times less than a whole one, so there is no figure: measure again "
                          "on an idle machine")
        .arg(number)
        .arg(why);
}

void accessibilityWalk(benchmark::State& state) {
    std::vector<double> times;
    qsizetype fewest = fixtureElements;
    int errors = 0;
    for (auto _ : state) {
        const Walk walk = walkFixtureTree();
        fewest = std::min(fewest, walk.snapshot.nodes.size());
        if (walk.snapshot.nodes.size() < fixtureElements) {
            const std::string why = shortWalk(walk, times.size() + 1).toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        times.push_back(walk.snapshot.elapsedMS);
        errors = std::max(errors, walk.snapshot.errors);
        state.SetIterationTime(walk.snapshot.elapsedMS / 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["elements"] = double(fewest);
    state.counters["errors"] = errors;
}
BENCHMARK(accessibilityWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Read on a worker and awaited, as the capture engine reads an area.
void rawGrab(benchmark::State& state) {
    const QRectF area = ScreenSpace::current().toModel(frozenWindow.bounds.toQRectF());
    for (auto _ : state)
        benchmark::DoNotOptimize(awaitWithin(
            [](QRectF area) -> QCoro::Task<QImage> {
                co_return co_await onWorker(nullptr, workers, [area] { return provider->captureArea(area); });
            }(area),
            awaitBound, QStringLiteral("a grab of the window's area")));
}
BENCHMARK(rawGrab)->Unit(benchmark::kMillisecond);

// The window's own pixels alone, without the checks around them.
void windowPixels(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(provider->captureWindow(frozenWindow.id));
}
BENCHMARK(windowPixels)->Unit(benchmark::kMillisecond);

void listing(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(provider->shareableContent({true, true, false}));
}
BENCHMARK(listing)->Unit(benchmark::kMillisecond);

void frozenCapture(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            awaitWithin(SpikeCapture::capture(*provider, *workers, ScreenSpace::current(), frozenWindow), awaitBound,
                        QStringLiteral("a frozen capture of the window")));
}
BENCHMARK(frozenCapture)->Unit(benchmark::kMillisecond);

std::optional<WindowSource> listed(quint32 id) {
    for (const WindowSource& source : SpikeCapture::windows(*provider, ScreenSpace::current()))
        if (source.id == id) return source;
    return std::nullopt;
}

// A window without a background of its own that nothing ever draws, as a
// stopped application's is, once it is listed; gone with this object.
class UndrawnWindow {
public:
    UndrawnWindow() : m_window(xcb_generate_id(m_connection.get())) {
        xcb_connection_t* c = m_connection.get();
        const quint32 background = XCB_BACK_PIXMAP_NONE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_connection.root(), 200, 200, 1200, 800, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, &background);
        xcb_map_window(c, m_window);
        xcb_flush(c);
        waitUntil([&] { return (source = listed(m_window)).has_value(); }, std::chrono::seconds(30),
                  QStringLiteral("the undrawn window to be listed"));
    }
    ~UndrawnWindow() {
        xcb_destroy_window(m_connection.get(), m_window);
        xcb_flush(m_connection.get());
    }
    UndrawnWindow(const UndrawnWindow&) = delete;
    UndrawnWindow& operator=(const UndrawnWindow&) = delete;

    std::optional<WindowSource> source;

private:
    XcbConnection m_connection;
    xcb_window_t m_window;
};

// A freeze of a window that never draws waits for its drawing up to its
// bound, from the freeze's start, and is refused. Counter: the longest
// time to the refusal, which the bound (2 s) and one wait's step at most
// should make.
void undrawnRefusal(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        const UndrawnWindow undrawn;
        QElapsedTimer clock;
        clock.start();
        try {
            awaitWithin(SpikeCapture::capture(*provider, *workers, ScreenSpace::current(), *undrawn.source), awaitBound,
                        QStringLiteral("a freeze of the undrawn window"));
            state.SkipWithError("a window nothing drew was frozen");
            break;
        } catch (const SpikeError&) {
            // Refused, as it should be.
        }
        const double milliseconds = clock.nsecsElapsed() / 1e6;
        longest = std::max(longest, milliseconds);
        state.SetIterationTime(milliseconds / 1000);
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(undrawnRefusal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The fixture with its 1,800 buttons, once its window is listed.
WindowSource startFixture(OwnedProcess& fixture) {
    const QStringList ready =
        fixture
            .startUntilReady(QStringLiteral(FIXTURE_PROGRAM), {QStringLiteral("--buttons"), QStringLiteral("1800")},
                             std::chrono::seconds(30))
            .split(QLatin1Char(' '));
    const std::optional<WindowSource> source = listed(ready.value(1).toUInt());
    if (!source) throw BenchFailure("the fixture's window is not listed");
    return *source;
}

// Until the fixture's elements are on the bus: a read finds them all, or is
// cut short by its time budget, which a loaded machine passes while they are
// served.
void awaitElementsOnTheBus(const WindowSource& source) {
    constexpr std::chrono::seconds bound{60};
    // Longer than the walk's own budget; shorter than the read's bound, so no
    // read goes on after its await.
    constexpr double readyBudget = 3000;
    const QDeadlineTimer deadline(bound);
    QString last = QStringLiteral("no read ended");
    while (!deadline.hasExpired()) {
        try {
            const AXSnapshot snapshot =
                awaitWithin(AXReader::readWindow(AccessibilityThread::shared(), nullptr, source.pid, source.bounds,
                                                 AXReader::defaultNodeBudget, readyBudget),
                            awaitBound, QStringLiteral("a read of the fixture's tree"));
            if (snapshot.nodes.size() >= AXReader::defaultNodeBudget || snapshot.truncated) return;
            last = QStringLiteral("the last read found %1 elements").arg(snapshot.nodes.size());
        } catch (const LabError& failure) {
            last = QStringLiteral("the last read failed: %1").arg(failure.message());
        }
        // Another read once the fixture has had a moment.
        QTest::qWait(100);
    }
    throw BenchFailure(QStringLiteral("the fixture's elements never reached the accessibility bus within %1 s (%2)")
                           .arg(bound.count())
                           .arg(last));
}

// A window of its own to freeze, once shown and listed.
WindowSource showWindowToFreeze(QWidget& window) {
    window.setGeometry(1200, 600, 2560, 1440);
    window.setStyleSheet(QStringLiteral("background: #3a6ea5"));
    window.show();
    waitUntilExposed(window.windowHandle(), std::chrono::seconds(30), QStringLiteral("the window to freeze to show"));
    const std::optional<WindowSource> frozen = listed(quint32(window.winId()));
    if (!frozen) throw BenchFailure("the window to freeze is not listed");
    return *frozen;
}

void run(int& argc, char** argv) {
    const PrivateDisplay display;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    X11CaptureProvider captureProvider;
    provider = &captureProvider;
    QThreadPool providerWorkers;
    workers = &providerWorkers;

    turnAccessibilityOn();
    OwnedProcess fixture;
    fixtureWindow = startFixture(fixture);
    awaitElementsOnTheBus(fixtureWindow);
    QWidget window;
    frozenWindow = showWindowToFreeze(window);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

} // namespace

int main(int argc, char** argv) {
    return benchMain("smartcapture_live_bench", [&] { run(argc, argv); });
}
