// Image import: what a hostile PNG costs Qt's decoder and what it costs us,
// what the inflation scan adds to an ordinary screenshot-sized PNG, and what
// the segment walk and the small reads add to a large photo's JPEG.

#include "document/ImageBudget.h"
#include "document/JpegSegments.h"
#include "document/LabError.h"
#include "document/PngEncoder.h"
#include "document/PngInflation.h"

#include "PngFixtures.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// 2 MB of file whose pixel stream inflates to 2 GiB, for a 2000 × 1000 image.
const QByteArray& hostile() {
    static const QByteArray data = PngFixtures::withZeroFlood(2000, 1000, 2048);
    return data;
}

// A 3840 × 2160 PNG of bands of flat colour, gradient and grain.
const QByteArray& ordinary() {
    static const QByteArray data = [] {
        QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 3840, 0);
        gradient.setColorAt(0, QColor(30, 60, 140));
        gradient.setColorAt(1, QColor(200, 90, 160));
        painter.fillRect(0, 0, 3840, 720, gradient);
        painter.fillRect(0, 720, 3840, 720, QColor(236, 236, 238));
        painter.end();
        quint32 seed = 12345;
        for (int y = 1440; y < 2160; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < 3840; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = qRgb(x * 255 / 3840, (seed >> 24) & 63, y & 255);
            }
        }
        return PngEncoder::encode(image);
    }();
    return data;
}

QImage qtRead(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

void qtReaderOnHostilePng(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qtRead(hostile()));
}
BENCHMARK(qtReaderOnHostilePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void decodeImageRefusesHostilePng(benchmark::State& state) {
    for (auto _ : state) {
        try {
            ImageBudget::decodeImage(hostile());
            state.SkipWithError("the hostile PNG was accepted");
        } catch (const LabError&) {
        }
    }
}
BENCHMARK(decodeImageRefusesHostilePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void inflationScanOfOrdinaryPng(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PngInflation::overrunOf(ordinary()));
    state.counters["bytes"] = double(ordinary().size());
}
BENCHMARK(inflationScanOfOrdinaryPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void decodeImageOfOrdinaryPng(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageBudget::decodeImage(ordinary()));
}
BENCHMARK(decodeImageOfOrdinaryPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole import before the scan and the in-place conversion: Qt's read,
// then a converted copy.
void qtReadAndConvertedCopyOfOrdinaryPng(benchmark::State& state) {
    for (auto _ : state) {
        const QImage image = qtRead(ordinary());
        benchmark::DoNotOptimize(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}
BENCHMARK(qtReadAndConvertedCopyOfOrdinaryPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 6000 × 4500 JPEG of grain over gradients, as a camera's photo: 27
// million pixels in about 20 MB.
const QByteArray& photo() {
    static const QByteArray data = [] {
        QImage image(6000, 4500, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = qRgb(x * 255 / 6000, (seed >> 24) & 127, y * 255 / 4500);
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 92);
        return jpeg;
    }();
    return data;
}

void qtReaderOnPhotoJpeg(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qtRead(photo()));
    state.counters["bytes"] = double(photo().size());
}
BENCHMARK(qtReaderOnPhotoJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void segmentWalkOfPhotoJpeg(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JpegSegments::layoutOf(photo()));
}
BENCHMARK(segmentWalkOfPhotoJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walks for the budget and for the comments left out, and the decoder
// fed 64 bytes a read.
void decodeImageOfPhotoJpeg(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageBudget::decodeImage(photo()));
}
BENCHMARK(decodeImageOfPhotoJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
