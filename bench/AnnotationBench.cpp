// Hit testing runs on every pointer move over the editor; drawing on every
// repaint and export.

#include "document/Arrow.h"
#include "document/CounterAnnotation.h"
#include "document/MarkupAnnotation.h"
#include "document/TextAnnotation.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void arrowHitTest(benchmark::State& state) {
    // At y = 300 the line between these ends lies near x = 447, so the sweep below tests points on
    // both sides of the arrow as well as on it.
    const Arrow arrow({10, 10}, {900, 600}, ArrowColour::red, 6);
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(arrow.hitTest({x, 300}, 3));
        // x runs from 0 to 1001 and then starts again, so long runs repeat the same mix of hits
        // and misses.
        x = x > 1000 ? 0 : x + 1;
    }
}
BENCHMARK(arrowHitTest);

void arrowDraw(benchmark::State& state) {
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const Arrow arrow({10, 10}, {900, 600}, ArrowColour::red, 6);
    // Image and painter are made once, outside the timing; each draw lands on top of the last,
    // with no clearing between.
    for (auto _ : state)
        arrow.draw(painter);
}
BENCHMARK(arrowDraw);

// The longest freehand stroke a markup may hold, wandering over the image.
MarkupAnnotation longestFreehand() {
    QList<QPointF> points;
    // x wraps every 1000 points, so point 1000 jumps from x = 999 back to 0; y stays within 100 to
    // 500. Dividing by 50.0 keeps the fraction, which an integer division would drop, turning the
    // wave into steps.
    for (int i = 0; i < MarkupAnnotation::maxPoints; ++i)
        points.append(QPointF(i % 1000, 300 + 200 * std::sin(i / 50.0)));
    return MarkupAnnotation(MarkupAnnotation::Kind::freehand, points, ArrowColour::red, 6);
}

void freehandHitTest(benchmark::State& state) {
    const MarkupAnnotation stroke = longestFreehand();
    double x = 0;
    for (auto _ : state) {
        // y = 300 is the wave's middle height, which the stroke crosses again and again.
        benchmark::DoNotOptimize(stroke.hitTest({x, 300}, 3));
        x = x > 1000 ? 0 : x + 1;
    }
}
BENCHMARK(freehandHitTest)->Unit(benchmark::kMillisecond);

void textLayout(benchmark::State& state) {
    const TextAnnotation text(QUuid::createUuid(), {10, 10},
                              QStringLiteral("Step three: open the settings and choose the save folder again."), 24,
                              ArrowColour::black, 320);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.layout().size);
}
BENCHMARK(textLayout);

void counterDraw(benchmark::State& state) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const CounterAnnotation counter(QUuid::createUuid(), {100, 100}, 888, 48, ArrowColour::red);
    for (auto _ : state)
        counter.draw(painter);
}
BENCHMARK(counterDraw);

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin when constructed; this
    // replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
