// The problem-report window as the user feels it, with 1,000 saved reports
// of a full timeline each: from "Report a Problem…" (a window made and
// shown) to its first frame holding the new draft and its diagnostics,
// which must stay within 150 ms; one keystroke in a note of 8,000
// characters (the limit check, the report and preview update and the
// autosave's scheduling), which must stay within one frame, 16 ms; and
// typing with pauses, each followed by its autosave, where the main thread
// must never stall for more than 50 ms.

#include "analytics/Analytics.h"
#include "app/reporting/NotesEditor.h"
#include "app/reporting/SupportReportWindow.h"
#include "reporting/ReportArchive.h"
#include "reporting/ReportOutbox.h"

#include "FullReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "BenchAwait.h"
#include "BenchFailure.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// An outbox, loaded, over an archive of count full reports made once.
ReportOutbox& outboxOf(int count) {
    static QTemporaryDir folder;
    static std::unique_ptr<ReportOutbox> outbox;
    if (!outbox) {
        const ReportArchive archive{folder.path() + QStringLiteral("/Reports")};
        for (int index = 0; index < count; ++index)
            archive.saveRecord(SavedReport{fullReport(index)});
        ReportOutbox::Services services;
        services.endpoints = {};
        services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
        outbox = std::make_unique<ReportOutbox>(folder.path(), services);
        outbox->records();
    }
    return *outbox;
}

// The window's outside: a short environment and the real timing log; the
// benchmarks open, copy and show nothing else.
struct BenchOutside final : SupportReportOutside {
    QMap<QString, QString> environment() const override { return {{QStringLiteral("App"), QStringLiteral("1.0 (1)")}}; }
    QCoro::Task<Metrics::RecentRows> recentRows() override { return Metrics::shared().recentRows(); }
    void openLink(const QUrl&) override {}
    void copyText(const QString&) override {}
    void openReportingSettings() override {}
};

SupportReportOutside& outside() {
    static BenchOutside shared;
    return shared;
}

// Longer than this is hung, not slow.
constexpr std::chrono::seconds waitBound{30};

// Until the presented window holds its new draft.
void awaitDraft(const SupportReportWindow& window) {
    BenchAwait::waitUntil([&] { return !window.isLoading() && window.report(); }, waitBound,
                          QStringLiteral("the report window's new draft"));
}

void firstFrameOfANewReport(benchmark::State& state) {
    ReportOutbox& outbox = outboxOf(int(state.range(0)));
    Analytics& analytics = Analytics::shared();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<SupportReportWindow>(outbox, analytics, outside());
        window->presentReport();
        awaitDraft(*window);
        window->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        window.reset();
        // The next iteration's window finds the new drafts like any other report.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(firstFrameOfANewReport)
    ->ArgName("reports")
    ->Arg(1000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void keystrokeInAFullNote(benchmark::State& state) {
    ReportOutbox& outbox = outboxOf(1000);
    SupportReportWindow window(outbox, Analytics::shared(), outside());
    window.presentReport();
    awaitDraft(window);
    NotesEditor& notes = window.notes();
    notes.setPlainText(QString(7'999, u'a'));
    notes.moveCursor(QTextCursor::End);
    for (auto _ : state) {
        QTest::keyClick(&notes, Qt::Key_B);
        QTest::keyClick(&notes, Qt::Key_Backspace);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(keystrokeInAFullNote)->Unit(benchmark::kMillisecond);

// Whether the outbox holds the shown report with exactly these notes.
bool stored(ReportOutbox& outbox, const SupportReportWindow& window, const QString& notes) {
    const QList<SavedReportSummary>& records = outbox.records();
    return std::any_of(records.begin(), records.end(), [&](const SavedReportSummary& record) {
        return record.id == window.report()->id && record.notes == notes;
    });
}

// Rounds of a word typed at 25 keys a second, then the pause that lets the
// autosave store it, until the outbox holds it. A 1 ms timer runs all along;
// the longest gap between its ticks is the longest the main thread was held.
// Each iteration's time is its round's longest stall.
void longestStallWhileAutosaving(benchmark::State& state) {
    ReportOutbox& outbox = outboxOf(1000);
    SupportReportWindow window(outbox, Analytics::shared(), outside());
    window.presentReport();
    awaitDraft(window);
    NotesEditor& notes = window.notes();
    notes.setFocus();
    // Showing the window and its first frame are the first frame bench's.
    BenchAwait::waitUntilExposed(window.windowHandle(), waitBound, QStringLiteral("the report window to show"));
    window.repaint();

    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    qint64 worst = 0;
    int round = 0;
    for (auto _ : state) {
        const QString word = QStringLiteral(" w%1").arg(round++ % 100, 2, 10, QChar(u'0'));
        QString typed;
        QTimer typist;
        typist.setInterval(40);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (typed.size() == word.size()) {
                typist.stop();
                return;
            }
            const QChar key = word[typed.size()];
            typed.append(key);
            QTest::keyClick(&notes, key.toLatin1());
        });
        longest = 0;
        sinceTick.start();
        probe.start();
        typist.start();
        BenchAwait::waitUntil([&] { return !typist.isActive() && stored(outbox, window, notes.toPlainText()); },
                              waitBound, QStringLiteral("the typed word's autosave"));
        probe.stop();
        worst = std::max(worst, longest);
        state.SetIterationTime(double(longest) / 1e9);
    }
    state.counters["worst_stall_ms"] = double(worst) / 1e6;
}
BENCHMARK(longestStallWhileAutosaving)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return benchMain("report_window_bench", [&] {
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
}
