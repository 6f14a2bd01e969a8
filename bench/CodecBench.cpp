// The PNG path is on every capture's road to the clipboard. Compares Qt's own
// PNG writer with ours on one thread and on every core, on screenshot-like
// 3840×2160 images, and prints the speed and size ratios per image. "Every
// core" means those the process may use: under `taskset -c 0,1` it is two.

#include "CodecBenchImages.h"
#include "document/PngEncoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Sample {
    const char* name;
    QImage (*make)();
};

constexpr Sample samples[] = {
    {"frame", CodecBenchImages::generatedFrame},
    {"interface", CodecBenchImages::interfaceDesktop},
    {"photo", CodecBenchImages::photoDesktop},
};

// Each image is drawn once, when a benchmark first needs it.
const QImage& image(const Sample& sample) {
    static std::map<std::string, QImage> made;
    auto [at, added] = made.try_emplace(sample.name);
    if (added) at->second = sample.make();
    return at->second;
}

void qtPngWriter(benchmark::State& state, const Sample& sample) {
    const QImage& source = image(sample);
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        source.save(&buffer, "PNG");
        size = data.size();
    }
    state.counters["bytes"] = double(size);
}

// Argument 1: one thread; 0: every core this process may run on.
void pngEncoder(benchmark::State& state, const Sample& sample) {
    const QImage& source = image(sample);
    const int threads = state.range(0) == 0 ? QThread::idealThreadCount() : int(state.range(0));
    qsizetype size = 0;
    for (auto _ : state)
        size = PngEncoder::encode(source, threads).size();
    state.counters["bytes"] = double(size);
    state.counters["threads"] = threads;
}

void registerBenchmarks() {
    for (const Sample& sample : samples) {
        benchmark::RegisterBenchmark((std::string("qtPngWriter/") + sample.name).c_str(), qtPngWriter, sample)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("pngEncoder/") + sample.name).c_str(), pngEncoder, sample)
            ->Arg(1)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// Keeps each benchmark's time (the median when repeated) and size for the
// closing ratios against Qt's writer on the same image.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string& args = run.run_name.args;
            Result& result = results[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            result.milliseconds = run.GetAdjustedRealTime();
            if (const auto bytes = run.counters.find("bytes"); bytes != run.counters.end())
                result.bytes = bytes->second.value;
            if (const auto threads = run.counters.find("threads"); threads != run.counters.end())
                result.threads = int(threads->second.value);
        }
    }

    void printRatios() const {
        for (const Sample& sample : samples) {
            const auto qt = results.find(std::string("qtPngWriter/") + sample.name);
            if (qt == results.end()) continue;
            std::printf("%-10s Qt %8.1f ms %10.0f bytes\n", sample.name, qt->second.milliseconds, qt->second.bytes);
            // One thread first, then every core.
            for (const char* threads : {"/1", "/0"}) {
                const auto at = results.find(std::string("pngEncoder/") + sample.name + threads);
                if (at == results.end()) continue;
                std::printf("%-10s %d thread(s) %8.1f ms  %5.1fx Qt's speed  %10.0f bytes  %.3fx Qt's size\n",
                            sample.name, at->second.threads, at->second.milliseconds,
                            qt->second.milliseconds / at->second.milliseconds, at->second.bytes,
                            at->second.bytes / qt->second.bytes);
            }
        }
    }

private:
    struct Result {
        double milliseconds = 0;
        double bytes = 0;
        int threads = 0;
    };
    std::map<std::string, Result> results;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    return 0;
}
