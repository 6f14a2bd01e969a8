// Smart Capture's work on a live display: reading the accessibility tree of
// the fixture application with 1,800 elements on screen (the node budget),
// and freezing a 2560 x 1440 window against a raw grab of the same area.
// Counters: the walk's median, its nodes and its unanswered elements. Both
// captures are read on a worker and awaited, as the application reads them.
//
// Runs on a private 3840 x 2160 Xvfb that it starts itself, inside a D-Bus
// session of its own for the accessibility bus:
//
//   dbus-run-session -- build/bench/smartcapture_live_bench

#include "base/OnWorker.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "smartcapture/AXReader.h"
#include "smartcapture/SpikeCapture.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include "AccessibilityOn.h"
#include "PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

X11CaptureProvider* provider = nullptr;
// The provider's workers, which go before it.
QThreadPool* workers = nullptr;
WindowSource fixtureWindow;
WindowSource frozenWindow;

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    QEventLoop loop;
    const auto run = [&]() -> QCoro::Task<> {
        value = co_await std::move(task);
        loop.quit();
    };
    const QCoro::Task<> running = run();
    if (!value) loop.exec();
    return std::move(*value);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void accessibilityWalk(benchmark::State& state) {
    std::vector<double> times;
    qsizetype nodes = 0;
    bool truncated = false;
    int errors = 0;
    for (auto _ : state) {
        const AXSnapshot snapshot = await(AXReader::readWindow(fixtureWindow.pid, fixtureWindow.bounds));
        times.push_back(snapshot.elapsedMS);
        nodes = snapshot.nodes.size();
        truncated = snapshot.truncated;
        errors = snapshot.errors;
        state.SetIterationTime(snapshot.elapsedMS / 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["nodes"] = double(nodes);
    state.counters["truncated"] = truncated;
    state.counters["errors"] = errors;
}
BENCHMARK(accessibilityWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Read on a worker and awaited, as the capture engine reads an area.
void rawGrab(benchmark::State& state) {
    const QRectF area = ScreenSpace::current().toModel(frozenWindow.bounds.toQRectF());
    for (auto _ : state)
        benchmark::DoNotOptimize(await([](QRectF area) -> QCoro::Task<QImage> {
            co_return co_await onWorker(workers, [area] { return provider->captureArea(area); });
        }(area)));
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
            await(SpikeCapture::capture(*provider, *workers, ScreenSpace::current(), frozenWindow)));
}
BENCHMARK(frozenCapture)->Unit(benchmark::kMillisecond);

std::optional<WindowSource> listed(quint32 id) {
    for (const WindowSource& source : SpikeCapture::windows(*provider, ScreenSpace::current()))
        if (source.id == id) return source;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QProcess* server = startPrivateDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    {
        QApplication application(argc, argv);
        X11CaptureProvider captureProvider;
        provider = &captureProvider;
        QThreadPool providerWorkers;
        workers = &providerWorkers;

        turnAccessibilityOn();
        QProcess fixture;
        fixture.start(QStringLiteral(FIXTURE_PROGRAM), {QStringLiteral("--buttons"), QStringLiteral("1800")});
        if (!QTest::qWaitFor([&] { return fixture.canReadLine(); }, 30000)) qFatal("smart capture bench: no fixture");
        const QStringList ready = QString::fromUtf8(fixture.readLine()).split(QLatin1Char(' '));
        const std::optional<WindowSource> source = listed(ready.value(1).toUInt());
        if (!source) qFatal("smart capture bench: the fixture's window is not listed");
        fixtureWindow = *source;
        // Until its elements are on the bus.
        const bool onTheBus = QTest::qWaitFor(
            [&] {
                try {
                    return await(AXReader::readWindow(source->pid, source->bounds)).nodes.size() >= 1800;
                } catch (const std::exception&) {
                    return false;
                }
            },
            30000);
        if (!onTheBus) qFatal("smart capture bench: the fixture's elements never reached the accessibility bus");

        QWidget window;
        window.setGeometry(1200, 600, 2560, 1440);
        window.setStyleSheet(QStringLiteral("background: #3a6ea5"));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("smart capture bench: the window did not show");
        const std::optional<WindowSource> frozen = listed(quint32(window.winId()));
        if (!frozen) qFatal("smart capture bench: the window to freeze is not listed");
        frozenWindow = *frozen;

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        fixture.kill();
        fixture.waitForFinished();
    }
    server->terminate();
    server->waitForFinished();
    delete server;
    return 0;
}
