// Smart Capture's detection of a frozen 3840 x 2160 window: the border
// detector, the rectangle detector and both, as the capture runs them, on
// the codec bench's "interface" and "photo" desktops, with every core and
// with one. Counters: the proposals each detector finds.

#include "smartcapture/BorderCandidates.h"
#include "smartcapture/VisualCandidates.h"

#include "CodecBenchImages.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <thread>

namespace {

const QImage& image(int which) {
    static const QImage interface = CodecBenchImages::interfaceDesktop();
    static const QImage photo = CodecBenchImages::photoDesktop();
    return which == 0 ? interface : photo;
}

void setThreads(benchmark::State& state) {
    cv::setNumThreads(state.range(1) == 1 ? 1 : int(std::thread::hardware_concurrency()));
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(state.range(0) == 0 ? QStringLiteral("interface") : QStringLiteral("photo"))
                       .arg(state.range(1) == 1 ? QStringLiteral("one core") : QStringLiteral("all cores"))
                       .toStdString());
}

void borders(benchmark::State& state) {
    setThreads(state);
    qsizetype found = 0;
    for (auto _ : state)
        found = BorderCandidates::find(image(int(state.range(0)))).size();
    state.counters["borders"] = double(found);
}

void rectangles(benchmark::State& state) {
    setThreads(state);
    qsizetype found = 0;
    for (auto _ : state)
        found = VisualCandidates::rectangles(image(int(state.range(0)))).size();
    state.counters["rectangles"] = double(found);
}

// Both, one after the other, as the capture's detection task runs them.
void detection(benchmark::State& state) {
    setThreads(state);
    qsizetype borderCount = 0, rectangleCount = 0;
    for (auto _ : state) {
        borderCount = BorderCandidates::find(image(int(state.range(0)))).size();
        rectangleCount = VisualCandidates::rectangles(image(int(state.range(0)))).size();
    }
    state.counters["borders"] = double(borderCount);
    state.counters["rectangles"] = double(rectangleCount);
}

void arguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
}

BENCHMARK(borders)->Apply(arguments);
BENCHMARK(rectangles)->Apply(arguments);
BENCHMARK(detection)->Apply(arguments);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Drawn once before any timing.
    image(0);
    image(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
