#include "app/capturing/CaptureController.h"

#include "app/capturing/BenchmarkResult.h"
#include "base/Sleep.h"
#include "capture/Metrics.h"
#include "capture/OperationGate.h"
#include "document/LabError.h"
#include "platform/Clock.h"
#include "workflow/DisplayLayout.h"
#include "workflow/OperationErrors.h"

#include <QScreen>
#include <QUuid>
#include <QWidget>

#include <chrono>

using namespace std::chrono_literals;

void CaptureController::endBenchmark() {
    setBenchmarkRunning(false);
    m_editor.setBackendEnabled(true);
}

QCoro::Task<> CaptureController::runBenchmark(QPointer<CaptureController> self, int count, QPointer<QScreen> screen,
                                              QString runID, CaptureEngine::Backend captureBackend) {
    const QString backend = captureBackend.rawValue();
    co_await sleepFor(200ms);
    std::vector<double> timings;
    try {
        for (int index = 0; index < count; ++index) {
            if (!self) co_return;
            if (self->cancelBenchmark) break;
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
            self->m_editor.showBenchmarkCapture(image, start, QStringLiteral("%1-%2").arg(runID).arg(index), ms);
            co_await sleepFor(80ms);
            if (!self) co_return;
            if (QWidget* window = self->m_editor.window()) window->hide();
            co_await sleepFor(50ms);
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        self->m_shared.errors.presentOperationError(error);
        self->endBenchmark();
        co_return;
    }
    if (!self) co_return;
    Metrics::shared().record(QStringLiteral("benchmark_end"), {{QStringLiteral("run_id"), runID},
                                                               {QStringLiteral("count"), qint64(timings.size())},
                                                               {QStringLiteral("cancelled"), self->cancelBenchmark},
                                                               {QStringLiteral("backend"), backend}});
    self->m_editor.show();
    if (const std::optional<BenchmarkResult> result = BenchmarkResult::of(std::move(timings)))
        self->m_editor.setStatus(result->statusText(captureBackend.title()));
    self->endBenchmark();
}

void CaptureController::startBenchmark(int count) {
    if (m_shared.gate.isBusy() || m_benchmarkRunning || areaSelection) return;
    QScreen* screen = screenUnderPointer();
    if (!screen) return;
    setBenchmarkRunning(true);
    cancelBenchmark = false;
    m_editor.setBackendEnabled(false);
    const QString runID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_editor.showFixture();
    if (QWidget* window = m_editor.window()) window->hide();
    runBenchmark(QPointer(this), count, screen, runID, m_shared.engine.backend());
}
