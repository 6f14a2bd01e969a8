#include "app/AppDelegate.h"

#include "app/BenchmarkResult.h"
#include "capture/Metrics.h"
#include "document/LabError.h"
#include "editor/EditorWindow.h"
#include "platform/Clock.h"
#include "workflow/DisplayLayout.h"
#include "workflow/OperationErrors.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QUuid>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Analytics resume and the backend can be chosen again.
void endBenchmark(AppDelegate& delegate) {
    delegate.setBenchmarkRunning(false);
    if (delegate.controls().backendPopup) delegate.controls().backendPopup->setEnabled(true);
}

QCoro::Task<> runBenchmark(QPointer<AppDelegate> self, int count, QPointer<QScreen> screen, QString runID,
                           CaptureEngine::Backend captureBackend) {
    const QString backend = captureBackend.rawValue();
    co_await QCoro::sleepFor(200ms);
    std::vector<double> timings;
    try {
        for (int index = 0; index < count; ++index) {
            if (!self) co_return;
            if (self->cancelBenchmark) break;
            if (!screen) throw LabError(QStringLiteral("The display to capture is no longer connected."));
            // Only the awaited capture is measured.
            const double start = Clock::systemUptime();
            const QImage image = co_await self->engine().captureDisplay(*screen, false, CaptureWindowPolicy::none());
            const double ms = Metrics::elapsedMilliseconds(start);
            if (!self) co_return;
            timings.push_back(ms);
            Metrics::shared().record(QStringLiteral("benchmark_capture"), {{QStringLiteral("run_id"), runID},
                                                                           {QStringLiteral("index"), index},
                                                                           {QStringLiteral("backend"), backend},
                                                                           {QStringLiteral("capture_ms"), ms},
                                                                           {QStringLiteral("width"), image.width()},
                                                                           {QStringLiteral("height"), image.height()}});
            self->openInEditor(image, QStringLiteral("fixture"));
            self->presentEditor(start, QStringLiteral("%1-%2").arg(runID).arg(index), ms);
            co_await QCoro::sleepFor(80ms);
            if (!self) co_return;
            if (self->editor()) self->editor()->hide();
            co_await QCoro::sleepFor(50ms);
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        self->errors().presentOperationError(error);
        endBenchmark(*self);
        co_return;
    }
    if (!self) co_return;
    Metrics::shared().record(QStringLiteral("benchmark_end"), {{QStringLiteral("run_id"), runID},
                                                               {QStringLiteral("count"), qint64(timings.size())},
                                                               {QStringLiteral("cancelled"), self->cancelBenchmark},
                                                               {QStringLiteral("backend"), backend}});
    self->showEditorWindow();
    if (const std::optional<BenchmarkResult> result = BenchmarkResult::of(std::move(timings)))
        self->controls().status->setText(result->statusText(captureBackend.title()));
    endBenchmark(*self);
}

} // namespace

void AppDelegate::startBenchmark(int count) {
    if (isBusy() || m_benchmarkRunning || areaSelection) return;
    QScreen* screen = screenUnderPointer();
    if (!screen) return;
    setBenchmarkRunning(true);
    cancelBenchmark = false;
    if (m_controls.backendPopup) m_controls.backendPopup->setEnabled(false);
    const QString runID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    showFixtureWindow();
    if (m_editor) m_editor->hide();
    runBenchmark(QPointer(this), count, screen, runID, m_engine.backend());
}
