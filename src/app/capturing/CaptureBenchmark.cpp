#include "app/capturing/CaptureController.h"

#include "app/capturing/BenchmarkResult.h"
#include "base/Sleep.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "document/LabError.h"
#include "platform/Clock.h"
#include "workflow/DisplayLayout.h"
#include "workflow/OperationErrors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QUuid>
#include <QWidget>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Showing a window closes every open menu of ours (Qt does so), the tray's
// among them, which would shut the tray menu before its Cancel item could
// be chosen: the run waits while a menu is open. Gives whether it waited.
QCoro::Task<bool> menusClosed(const QObject* guard) {
    bool waited = false;
    while (QApplication::activePopupWidget()) {
        waited = true;
        co_await sleepFor(guard, 50ms);
    }
    co_return waited;
}

const SaveFirstPrompt::Question saveFirstQuestion{
    QStringLiteral("Save your image before the benchmark?"),
    QStringLiteral("The benchmark shows each of its captures in the editor and ends with the last one there. Save a "
                   "PNG to keep the current image; its editable annotations and undo history are not kept."),
    QStringLiteral("Save PNG…"), QStringLiteral("Run Anyway")};

} // namespace

void CaptureController::endBenchmark() {
    qApp->removeEventFilter(this);
    setBenchmarkRunning(false);
    m_shared.editor.setBackendEnabled(true);
}

bool CaptureController::eventFilter(QObject* watched, QEvent* event) {
    // A menu or a modal dialog takes its own Escape. The shortcut check
    // comes before the key itself, so both are taken.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (m_benchmarkRunning && key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
        m_benchmarkCancelled = true;
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> CaptureController::runBenchmark(QPointer<CaptureController> self, int count, QPointer<QScreen> screen,
                                              QString runID, CaptureEngine::Backend captureBackend) {
    const QString backend = captureBackend.rawValue();
    co_await sleepFor(self, 200ms);
    std::vector<double> timings;
    try {
        for (int index = 0; index < count; ++index) {
            // No capture starts while a menu is open either.
            co_await menusClosed(self);
            if (self->m_benchmarkCancelled) break;
            if (!screen) throw LabError(QStringLiteral("The display to capture is no longer connected."));
            // Only the awaited capture is measured.
            const double start = Clock::systemUptime();
            const QImage image =
                co_await self->m_shared.engine.captureDisplay(*screen, false, CaptureWindowPolicy::none());
            const double ms = Metrics::elapsedMilliseconds(start);
            if (!self) co_return;
            timings.push_back(ms);
            Metrics::shared().record(QStringLiteral("benchmark_capture"), {{QStringLiteral("run_id"), runID},
                                                                           {QStringLiteral("index"), index},
                                                                           {QStringLiteral("backend"), backend},
                                                                           {QStringLiteral("capture_ms"), ms},
                                                                           {QStringLiteral("width"), image.width()},
                                                                           {QStringLiteral("height"), image.height()}});
            // A menu opened during the capture: shown after the wait, its
            // first draw is not worth timing.
            const bool waited = co_await menusClosed(self);
            self->m_shared.benchmarkEditor.showBenchmarkCapture(image, waited ? std::nullopt : std::optional(start),
                                                                QStringLiteral("%1-%2").arg(runID).arg(index), ms);
            co_await sleepFor(self, 80ms);
            if (QWidget* window = self->m_services.windows.editor()) window->hide();
            co_await sleepFor(self, 50ms);
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        self->m_services.errors.presentOperationError(error);
        self->endBenchmark();
        co_return;
    }
    Metrics::shared().record(QStringLiteral("benchmark_end"),
                             {{QStringLiteral("run_id"), runID},
                              {QStringLiteral("count"), qint64(timings.size())},
                              {QStringLiteral("cancelled"), self->m_benchmarkCancelled},
                              {QStringLiteral("backend"), backend}});
    self->m_shared.benchmarkEditor.showEditor();
    if (const std::optional<BenchmarkResult> result = BenchmarkResult::of(std::move(timings)))
        self->m_shared.editor.setStatus(result->statusText(captureBackend.title()));
    self->endBenchmark();
}

void CaptureController::startBenchmark(int count) {
    if (m_services.gate.isBusy() || m_benchmarkRunning || selecting() || !screenUnderPointer()) return;
    // The typed text is part of what the question is about.
    m_shared.editor.endTextEditing();
    m_shared.benchmarkEditor.askBeforeReplacing(saveFirstQuestion, [self = QPointer(this), count] {
        if (self) self->beginBenchmark(count);
    });
}

void CaptureController::beginBenchmark(int count) {
    // Asked first, the world may have moved meanwhile.
    if (m_services.gate.isBusy() || m_benchmarkRunning || selecting()) return;
    QScreen* screen = screenUnderPointer();
    if (!screen) return;
    setBenchmarkRunning(true);
    qApp->installEventFilter(this);
    m_benchmarkCancelled = false;
    m_shared.editor.setBackendEnabled(false);
    const QString runID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (m_shared.showFixture) m_shared.showFixture();
    if (QWidget* window = m_services.windows.editor()) window->hide();
    runBenchmark(QPointer(this), count, screen, runID, m_shared.engine.backend());
}
