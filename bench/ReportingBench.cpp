// The two costs of report delivery the user could notice. Starting the outbox
// with 1,000 saved reports of a full timeline each in the archive: reading
// them (which happens on a worker thread; run this with taskset -c 0 for the
// one-core figure), and, from making the outbox to holding them, the whole
// time and the longest the main thread is held. And a delivery pass of
// pending reports to a local HTTPS relay: the longest single stretch the main
// thread spends on the pass (every event it handles is timed, by the clock
// and by its processor time), which must stay within one frame, 16 ms.

#include "reporting/ReportArchive.h"
#include "reporting/ReportOutbox.h"

#include "BenchAwait.h"
#include "BenchFailure.h"
#include "FullReport.h"
#include "LocalService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>

using BenchAwait::awaitWithin;

namespace {

// Longer than this is hung, not slow.
constexpr std::chrono::seconds waitBound{60};

// Times every event the main thread handles while it is watching.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        // Every thread's events pass here; only the main thread's count.
        if (!watching || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        const qint64 cpuBefore = threadCpuNanoseconds();
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longest = std::max(longest, timer.nsecsElapsed());
        longestCpu = std::max(longestCpu, threadCpuNanoseconds() - cpuBefore);
        return handled;
    }

    bool watching = false;
    // Longest wall time and longest processor time of one event; on a busy
    // machine the first also counts the time other processes held the core.
    qint64 longest = 0;
    qint64 longestCpu = 0;

private:
    static qint64 threadCpuNanoseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
};

TimedApplication* application() { return static_cast<TimedApplication*>(QCoreApplication::instance()); }

// A base folder whose archive holds count saved reports, made once per count.
QString archiveOf(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    std::unique_ptr<QTemporaryDir>& folder = made[count];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        const ReportArchive archive{folder->path() + QStringLiteral("/Reports")};
        for (int index = 0; index < count; ++index)
            archive.saveRecord(SavedReport{fullReport(index)});
    }
    return folder->path();
}

// What the outbox's worker does at start: every file read and checked whole,
// the summaries kept.
void loadSummaries(benchmark::State& state) {
    const ReportArchive archive{archiveOf(int(state.range(0))) + QStringLiteral("/Reports")};
    for (auto _ : state)
        benchmark::DoNotOptimize(archive.loadSummaries());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(loadSummaries)->ArgName("reports")->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

ReportOutbox::Services quietServices() {
    ReportOutbox::Services services;
    services.endpoints = {};
    services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
    return services;
}

void startOutbox(benchmark::State& state) {
    const QString folder = archiveOf(int(state.range(0)));
    qint64 longest = 0;
    qint64 longestCpu = 0;
    for (auto _ : state) {
        application()->longest = 0;
        application()->longestCpu = 0;
        application()->watching = true;
        ReportOutbox outbox(folder, quietServices());
        BenchAwait::waitUntil([&] { return outbox.isLoaded(); }, waitBound, QStringLiteral("the outbox's reports"));
        application()->watching = false;
        longest = std::max(longest, application()->longest);
        longestCpu = std::max(longestCpu, application()->longestCpu);
        benchmark::DoNotOptimize(outbox.records().size());
    }
    state.counters["longest_main_thread_ms"] = double(longest) / 1e6;
    state.counters["longest_main_thread_cpu_ms"] = double(longestCpu) / 1e6;
}
BENCHMARK(startOutbox)->ArgName("reports")->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void deliveryPass(benchmark::State& state) {
    const LocalService relay(LocalService::Kind::relay, {{"web_host", "issues.vantrel.test"}});
    ReportOutbox::Services services = quietServices();
    services.endpoints.relay = relay.url(QStringLiteral("/v1/reports"));
    services.endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
    services.endpoints.tls = TestAuthority::shared().clientTls();
    qint64 longest = 0;
    qint64 longestCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        {
            ReportOutbox writer(folder.path(), services);
            for (int index = 0; index < state.range(0); ++index)
                awaitWithin(
                    writer.storeRecord(SavedReport{fullReport(index), std::nullopt, writer.relayEndpointText()}),
                    waitBound, QStringLiteral("a pending report's storing"));
        }
        ReportOutbox outbox(folder.path(), services);
        outbox.records();
        state.ResumeTiming();
        application()->longest = 0;
        application()->longestCpu = 0;
        application()->watching = true;
        awaitWithin(outbox.deliverPending(), waitBound, QStringLiteral("the delivery pass"));
        application()->watching = false;
        longest = std::max(longest, application()->longest);
        longestCpu = std::max(longestCpu, application()->longestCpu);
        if (std::any_of(outbox.records().begin(), outbox.records().end(),
                        [](const SavedReportSummary& record) { return !record.receipt; }))
            state.SkipWithError("a report was not delivered");
    }
    state.counters["longest_main_thread_ms"] = double(longest) / 1e6;
    state.counters["longest_main_thread_cpu_ms"] = double(longestCpu) / 1e6;
}
BENCHMARK(deliveryPass)->ArgName("pending")->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return benchMain("reporting_bench", [&] {
        TimedApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
    });
}
