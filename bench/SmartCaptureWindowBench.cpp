// The Smart Capture window on a live display: from the start of a Smart
// Capture of the fixture application's 2560 x 1440 window to the first paint
// of its frozen image (counters: where the time went; accessibility_ms runs
// to the end of the tree's read, whose later proposals join the window shown),
// from a confirmed 1280 x 720 crop to its PNG read from the clipboard by
// another process (xclip), and one drag step of the crop canvas over a 4K image.
//
// Runs on a private 3840 x 2160 Xvfb that it starts itself, inside a D-Bus
// session of its own for the accessibility bus; `taskset -c 0,1` gives the
// figures of two cores:
//
//   dbus-run-session -- build/bench/smartcapture_window_bench

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "cropcanvas/CropCanvas.h"
#include "platform/AccessibilityThread.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "smartcapture/SpikeCapture.h"

#include <QApplication>
#include <QThreadPool>
#include <QUuid>

#include "AccessibilityOn.h"
#include "BenchAwait.h"
#include "BenchFailure.h"
#include "OwnedProcess.h"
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double nowMs() { return Clock::systemUptime() * 1000; }

// Longer than this is hung, not slow.
constexpr std::chrono::seconds waitBound{30};

// Handles events without a pause until done() holds, so a timed wait ends
// the moment it does.
template <typename Done>
void polledUntil(Done done, const QString& what) {
    BenchAwait::waitUntil(done, waitBound, what, QEventLoop::AllEvents);
}

// Sets a flag when a widget gets its first paint event.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void startToFirstPaint(benchmark::State& state) {
    std::vector<double> total, accessibility, capture, detection, paint;
    for (auto _ : state) {
        SmartCaptureController controller(
            SmartCaptureController::Services::system(*provider, *workers, AccessibilityThread::shared()),
            [](std::optional<SmartCaptureResult>) {});
        PaintWatch watch;
        controller.canvas()->installEventFilter(&watch);
        const double start = nowMs();
        controller.start(fixtureWindow);
        polledUntil([&] { return watch.painted || controller.isFinished(); },
                    QStringLiteral("the frozen image's first paint"));
        if (!watch.painted) throw BenchFailure("the Smart Capture of the fixture's window failed");
        // The paint has run once processEvents returned.
        const double end = nowMs();
        // The tree's proposals that were not read by then join the window later.
        polledUntil([&] { return !controller.readingTree() || controller.isFinished(); },
                    QStringLiteral("the end of the tree's read"));
        total.push_back(end - start);
        accessibility.push_back(controller.phases().accessibility);
        capture.push_back(controller.phases().capture);
        detection.push_back(controller.phases().detection);
        paint.push_back(end - start - controller.phases().presented);
        state.SetIterationTime((end - start) / 1000);
        controller.cancelCapture();
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(total);
    state.counters["accessibility_ms"] = median(accessibility);
    state.counters["capture_ms"] = median(capture);
    state.counters["detection_ms"] = median(detection);
    state.counters["first_paint_ms"] = median(paint);
}
BENCHMARK(startToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

QCoro::Task<QImage> frozenImage(QImage image) { co_return image; }

void confirmToClipboard(benchmark::State& state) {
    const QString suite =
        QStringLiteral("local.vantrel.smart.bench.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AppDelegate delegate(AppDelegate::Services{.provider = std::make_unique<X11CaptureProvider>(),
                                               .defaults = DefaultsStore::suite(suite),
                                               .registerGlobally = false,
                                               .analytics = &Analytics::shared()});
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.preferences().setCaptureOutput(CaptureOutput::clipboard);
    delegate.preferences().setAutoOpen(false);
    QImage image(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x ^ y) % 256));
    delegate.smartCapture().windowServices = {
        [](const QObject*, WindowSource, AXReader::Progress) -> QCoro::Task<AXSnapshot> {
            throw LabError(QStringLiteral("No tree"));
        },
        [image](WindowSource) { return frozenImage(image); },
        [](WindowSource) { return []() -> QCoro::Task<> { co_return; }(); },
        [](std::function<void(const QString&)>) {},
    };
    std::vector<double> times;
    for (auto _ : state) {
        if (!delegate.smartCapture().startOn({1, 1, QStringLiteral("Bench"), CropRect{0, 0, 2560, 1440}}))
            throw BenchFailure("the capture road refused Smart Capture");
        BenchAwait::waitUntil(
            [&] { return delegate.smartCapture().controller() && !delegate.smartCapture().controller()->busy(); },
            waitBound, QStringLiteral("the Smart Capture window to open"));
        SmartCaptureController& controller = *delegate.smartCapture().controller();
        controller.canvas()->selection.select({}, false, {640, 360, 1280, 720});
        controller.refreshStatus(false);
        const double start = nowMs();
        controller.commitSelection();
        polledUntil([&] { return !delegate.isBusy(); }, QStringLiteral("the crop's copy to the clipboard"));
        OwnedProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        // This application answers xclip's request while it waits.
        polledUntil([&] { return xclip.state() == QProcess::NotRunning; },
                    QStringLiteral("xclip's read of the clipboard"));
        const double end = nowMs();
        if (xclip.readAllStandardOutput().size() < 1000) state.SkipWithError("no PNG on the clipboard");
        times.push_back(end - start);
        state.SetIterationTime((end - start) / 1000);
    }
    state.counters["median_ms"] = median(times);
    DefaultsStore::removeSuite(suite);
}
BENCHMARK(confirmToClipboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void dragStep4K(benchmark::State& state) {
    CropCanvas canvas;
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3a, 0x6e, 0xa5));
    canvas.setImage(image, {});
    canvas.resize(1280, 720);
    canvas.show();
    BenchAwait::waitUntilExposed(canvas.windowHandle(), waitBound, QStringLiteral("the crop canvas to show"));
    canvas.beginDrag({100, 100});
    canvas.repaint();
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        const double start = nowMs();
        canvas.continueDrag(QPointF(200 + step % 800, 150 + step % 500));
        canvas.repaint();
        const double end = nowMs();
        ++step;
        times.push_back(end - start);
        state.SetIterationTime((end - start) / 1000);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(dragStep4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The fixture's 2560 x 1440 window, once it is listed.
void startFixture(OwnedProcess& fixture) {
    const QString ready = fixture.startUntilReady(QStringLiteral(FIXTURE_PROGRAM),
                                                  {QStringLiteral("--size"), QStringLiteral("2560x1440")}, waitBound);
    const quint32 id = ready.split(QLatin1Char(' ')).value(1).toUInt();
    for (const WindowSource& source : SpikeCapture::windows(*provider, ScreenSpace::current()))
        if (source.id == id) fixtureWindow = source;
    if (!fixtureWindow.id) throw BenchFailure("the fixture's window is not listed");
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
    startFixture(fixture);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

} // namespace

int main(int argc, char** argv) {
    return benchMain("smartcapture_window_bench", [&] { run(argc, argv); });
}
