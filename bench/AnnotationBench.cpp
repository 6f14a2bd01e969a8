// Hit testing runs on every pointer move over the editor; drawing on every
// repaint and export.

#include "document/Arrow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void arrowHitTest(benchmark::State& state) {
    const Arrow arrow({10, 10}, {900, 600}, ArrowColour::red, 6);
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(arrow.hitTest({x, 300}, 3));
        x = x > 1000 ? 0 : x + 1;
    }
}
BENCHMARK(arrowHitTest);

void arrowDraw(benchmark::State& state) {
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const Arrow arrow({10, 10}, {900, 600}, ArrowColour::red, 6);
    for (auto _ : state)
        arrow.draw(painter);
}
BENCHMARK(arrowDraw);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
