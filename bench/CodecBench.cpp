// The PNG path is on every capture's road to the clipboard. Compares Qt's own
// PNG writer with ours on one thread and on every core, on a screenshot-like
// 3840×2160 image, and prints the speed and size ratios.

#include "document/PngEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Desktop-like content: flat window areas with title bars and text, a
// gradient and a photo-like noisy region, the same on every run.
QImage screenshotLikeImage() {
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(QColor(236, 236, 238));
    QPainter painter(&image);

    QLinearGradient gradient(0, 0, 3840, 400);
    gradient.setColorAt(0, QColor(30, 60, 140));
    gradient.setColorAt(1, QColor(200, 90, 160));
    painter.fillRect(0, 0, 3840, 400, gradient);

    const QRect windows[] = {{80, 480, 1800, 1560}, {1960, 480, 1800, 900}};
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    for (const QRect& window : windows) {
        painter.fillRect(window, Qt::white);
        painter.fillRect(window.x(), window.y(), window.width(), 56, QColor(218, 218, 222));
        painter.setPen(QColor(40, 40, 44));
        for (int line = 0; line * 30 + 90 < window.height(); ++line)
            painter.drawText(window.x() + 30, window.y() + 90 + line * 30,
                             QStringLiteral("%1  The quick brown fox jumps over the lazy dog; total = %2 ms, status OK")
                                 .arg(line, 4)
                                 .arg(line * 37 % 1000));
    }
    painter.end();

    // Photo-like: smooth colour field plus grain, from a fixed-seed generator.
    quint32 seed = 12345;
    for (int y = 1420; y < 2120; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 1960; x < 3760; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const int r = std::clamp((x - 1960) * 255 / 1800 + grain, 0, 255);
            const int g = std::clamp((y - 1420) * 255 / 700 + grain, 0, 255);
            const int b = std::clamp(128 + ((x ^ y) & 63) + grain, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

const QImage& sample() {
    static const QImage image = screenshotLikeImage();
    return image;
}

void qtPngWriter(benchmark::State& state) {
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        sample().save(&buffer, "PNG");
        size = data.size();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(qtPngWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void pngEncoder(benchmark::State& state) {
    const int threads = state.range(0) == 0 ? QThread::idealThreadCount() : int(state.range(0));
    qsizetype size = 0;
    for (auto _ : state)
        size = PngEncoder::encode(sample(), threads).size();
    state.counters["bytes"] = double(size);
    state.counters["threads"] = threads;
}
// 1: one thread; 0: every core.
BENCHMARK(pngEncoder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time (the median when repeated) and size for the
// closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            Result& result = results[run.benchmark_name()];
            result.milliseconds = run.GetAdjustedRealTime();
            if (const auto bytes = run.counters.find("bytes"); bytes != run.counters.end())
                result.bytes = bytes->second.value;
        }
    }

    void printRatios() const {
        const auto qt = results.lower_bound("qtPngWriter");
        if (qt == results.end() || !qt->first.starts_with("qtPngWriter")) return;
        std::printf("%-32s %8.1f ms  size %.0f bytes\n", qt->first.c_str(), qt->second.milliseconds, qt->second.bytes);
        for (const auto& [name, result] : results) {
            if (name == qt->first) continue;
            std::printf("%-32s %8.1f ms  speed-up %.2fx  size %.0f bytes (%.3fx Qt's)\n", name.c_str(),
                        result.milliseconds, qt->second.milliseconds / result.milliseconds, result.bytes,
                        result.bytes / qt->second.bytes);
        }
    }

private:
    struct Result {
        double milliseconds = 0;
        double bytes = 0;
    };
    std::map<std::string, Result> results;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    return 0;
}
