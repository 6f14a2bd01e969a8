// Opening the overlays is on the capture road: the time from present to the
// first drawn overlay is time the user waits after the shortcut. Guide and
// drag repaints run on every pointer move.
//
// Runs on whatever display QT_QPA_PLATFORM and DISPLAY give it (offscreen when
// none is set); the overlay covers the primary screen. For the large-display
// figure, run it on an X server with a 3840x2160 screen.

#include "capture/AreaSelectionSession.h"
#include "capture/SelectionGuidesView.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenSpace.h"

#include <QApplication>
#include <QColorSpace>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QtGui/qtestsupport_gui.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

AreaSelectionSession::Surface primarySurface() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(QColor(90, 140, 200));
    return {ScreenSpace::current().toModel(QRectF(screen->geometry())), image};
}

void waitUntil(const bool& flag) {
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Notes when the overlay's view starts its first paint.
struct PaintStart : QObject {
    std::optional<std::chrono::steady_clock::time_point> at;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !at) at = std::chrono::steady_clock::now();
        return false;
    }
};

// present → the overlay's first drawing done (onDraw); the counter
// untilPaintStarts is the part before the paint itself.
void presentToFirstFrame(benchmark::State& state) {
    const AreaSelectionSession::Surface surface = primarySurface();
    state.SetLabel(QStringLiteral("%1x%2 px").arg(surface.image.width()).arg(surface.image.height()).toStdString());
    double untilPaintStarts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool drawn = false;
        AreaSelectionSession session(
            {surface}, [&] { drawn = true; }, [](auto) {});
        PaintStart paintStart;
        session.windows()[0]->contentView()->installEventFilter(&paintStart);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        session.present(Qt::NoModifier, surface.frame.center());
        waitUntil(drawn);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        untilPaintStarts += std::chrono::duration<double, std::milli>(*paintStart.at - start).count();
        state.PauseTiming();
        session.cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["untilPaintStarts_ms"] = untilPaintStarts / double(state.iterations());
}
BENCHMARK(presentToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
        QTest::qWaitForWindowExposed(m_window.windowHandle());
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
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
