// Opening the overlays is on the capture road: the time from present to the
// first drawn overlay is time the user waits after the shortcut, for the
// first capture after launch as for later ones. Guide and drag repaints run
// on every pointer move.
//
// Runs on whatever display QT_QPA_PLATFORM and DISPLAY give it (offscreen when
// none is set); the overlay covers the primary screen. For the large-display
// figure, run it on an X server with a 3840x2160 screen.

#include "capture/AreaSelectionSession.h"
#include "capture/SelectionGuidesView.h"
#include "capture/SelectionOverlays.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"

#include <QApplication>
#include <QColorSpace>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>

#include "BenchAwait.h"
#include "BenchFailure.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

AreaSelectionSession::Surface primarySurface() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(QColor(90, 140, 200));
    return {ScreenSpace::current().toModel(QRectF(screen->geometry())), image};
}

// An overlay that takes longer to show or draw is hung, not slow.
constexpr std::chrono::seconds waitBound{30};

// Notes when the overlay's view starts its first paint.
struct PaintStart : QObject {
    std::optional<std::chrono::steady_clock::time_point> at;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !at) at = std::chrono::steady_clock::now();
        return false;
    }
};

// How an overlay comes to a session.
enum class Overlays {
    // Each session makes its own, as without a pool.
    own,
    // A pool prepared just before the session: the first capture after launch.
    firstFromPool,
    // The pool's overlays after earlier sessions used them.
    laterFromPool,
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// present → the overlay's first drawing done (onDraw). The counters are
// medians split at the start of the paint: beyondPaint_ms is the wait before
// it, paint_ms the paint itself.
void presentToFirstFrame(benchmark::State& state, Overlays overlays) {
    const AreaSelectionSession::Surface surface = primarySurface();
    state.SetLabel(QStringLiteral("%1x%2 px").arg(surface.image.width()).arg(surface.image.height()).toStdString());
    std::unique_ptr<SelectionOverlays> pool;
    if (overlays == Overlays::laterFromPool) {
        pool = std::make_unique<SelectionOverlays>();
        pool->prepare();
    }
    std::vector<double> beyondPaint, paint, total;
    bool warmingUp = overlays == Overlays::laterFromPool;
    for (auto _ : state) {
        state.PauseTiming();
        if (overlays == Overlays::firstFromPool) {
            pool = std::make_unique<SelectionOverlays>();
            pool->prepare();
        }
        std::optional<std::chrono::steady_clock::time_point> drawn;
        PaintStart paintStart;
        std::chrono::steady_clock::time_point start;
        // The pool's overlays have served one session before the timed ones.
        do {
            drawn.reset();
            paintStart.at.reset();
            AreaSelectionSession session(
                {surface}, [&] { drawn = std::chrono::steady_clock::now(); }, [](auto) {}, pool.get());
            session.windows()[0]->contentView()->installEventFilter(&paintStart);
            QCoreApplication::processEvents();
            if (!warmingUp) state.ResumeTiming();
            start = std::chrono::steady_clock::now();
            session.present(Qt::NoModifier, surface.frame.center());
            BenchAwait::waitUntil([&] { return drawn.has_value(); }, waitBound,
                                  QStringLiteral("the overlay's first drawing"));
            if (!warmingUp) state.PauseTiming();
            session.cancel();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        } while (std::exchange(warmingUp, false));
        state.SetIterationTime(std::chrono::duration<double>(*drawn - start).count());
        beyondPaint.push_back(std::chrono::duration<double, std::milli>(*paintStart.at - start).count());
        paint.push_back(std::chrono::duration<double, std::milli>(*drawn - *paintStart.at).count());
        total.push_back(std::chrono::duration<double, std::milli>(*drawn - start).count());
        if (overlays == Overlays::firstFromPool) pool.reset();
        state.ResumeTiming();
    }
    state.counters["beyondPaint_ms"] = median(beyondPaint);
    state.counters["paint_ms"] = median(paint);
    state.counters["median_ms"] = median(total);
}
BENCHMARK_CAPTURE(presentToFirstFrame, own, Overlays::own)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(presentToFirstFrame, firstFromPool, Overlays::firstFromPool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(presentToFirstFrame, laterFromPool, Overlays::laterFromPool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The whole overlay drawn once, the paint itself without any window system.
void paintWholeOverlay(benchmark::State& state) {
    const AreaSelectionSession::Surface surface = primarySurface();
    SelectionView view(surface.image, surface.frame.size());
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.render(&target);
}
BENCHMARK(paintWholeOverlay)->Unit(benchmark::kMillisecond);

// A shown overlay: one repaint after the guides move, or after a drag step.
class ShownOverlay {
public:
    ShownOverlay() : m_surface(primarySurface()), m_window(m_surface.frame) {
        m_window.setContentView(new SelectionView(m_surface.image, m_surface.frame.size()));
        m_window.orderFrontRegardless();
        BenchAwait::waitUntilExposed(m_window.windowHandle(), waitBound, QStringLiteral("the overlay to show"));
        QCoreApplication::processEvents();
    }
    SelectionView& view() { return *m_window.contentView(); }
    void repaint() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void send(QEvent::Type type, QPointF point) {
        QMouseEvent event(type, point, point, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &event);
    }

private:
    AreaSelectionSession::Surface m_surface;
    SelectionWindow m_window;
};

void guideMove(benchmark::State& state) {
    ShownOverlay overlay;
    double x = 100;
    for (auto _ : state) {
        overlay.view().guides().update(QPointF(x, x / 2));
        overlay.repaint();
        x = x > 1500 ? 100 : x + 1;
    }
}
BENCHMARK(guideMove)->Unit(benchmark::kMicrosecond);

void dragStep(benchmark::State& state) {
    ShownOverlay overlay;
    overlay.send(QEvent::MouseButtonPress, {100, 100});
    double x = 1000;
    for (auto _ : state) {
        overlay.send(QEvent::MouseMove, {x, 700});
        overlay.repaint();
        x = x > 1500 ? 1000 : x + 1;
    }
}
BENCHMARK(dragStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    }
    return benchMain("area_selection_bench", [&] {
        QApplication application(argc, argv);
        // On X the application runs with its capture provider, whose redirection
        // of the root's children gives every overlay a pixmap of its own.
        std::unique_ptr<X11CaptureProvider> provider;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) provider = std::make_unique<X11CaptureProvider>();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
    });
}
