#pragma once

#include "app/BenchmarkEditor.h"
#include "app/ShellSides.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureMode.h"
#include "capture/SelectionOverlays.h"
#include "hotkeys/CaptureAction.h"
#include "hotkeys/CaptureSource.h"
#include "workflow/CaptureServices.h"
#include "workflow/CaptureWorkflow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccessibilityThread;
class ImageClipboard;
class QWidget;

// The application's captures: requests through the capture road, the pool
// of overlays its area selections take, and the capture benchmark. It
// answers the captures' status (CaptureStatus) for the road and everyone
// else; the road reaches the editor through CaptureWorkflow::Editor, the
// benchmark through BenchmarkEditor. Main thread only.
class CaptureController : public QObject, public ShellCaptures {
    Q_OBJECT

public:
    // What the captures use besides the shared services; the root owns them.
    struct Shared {
        CaptureEngine& engine;
        // The one writer of captures' and copies' PNG bytes.
        ImageClipboard& clipboard;
        // Where the paste target's element questions are asked.
        AccessibilityThread& accessibility;
        CaptureWorkflow::Editor& editor;
        BenchmarkEditor& benchmarkEditor;
        // Shows the live test screen a benchmark captures.
        std::function<void()> showFixture;
        // The paste-back rehearsal run: a capture and paste then takes only
        // the synthetic composer as its destination.
        bool pasteRehearsal = false;
    };

    CaptureController(CaptureServices services, Shared shared);
    ~CaptureController() override;

    CaptureController(const CaptureController&) = delete;
    CaptureController& operator=(const CaptureController&) = delete;

    // Starts one capture; returns at once.
    void capture(CaptureMode mode, CaptureAction action, CaptureSource source);
    CaptureWorkflow& workflow() { return *m_workflow; }
    ImageClipboard& clipboard() { return m_shared.clipboard; }
    // The overlays every area selection takes, made ready at launch.
    SelectionOverlays& overlays() { return m_overlays; }
    // An area selection is open; while it is, requests are refused.
    bool selecting() const override { return m_workflow->selecting(); }
    void cancelSelection() { m_workflow->cancelSelection(); }

    bool benchmarkRunning() const override { return m_benchmarkRunning; }
    // Readies the overlays and, in the background, the engine's buffers.
    void prepare() override;
    // Also switches usage analytics off while a benchmark runs.
    void setBenchmarkRunning(bool running);
    // Told after every change of the benchmark flag.
    std::function<void()> onBenchmarkChange;
    // Captures the display under the pointer count times with the live test
    // screen in front, each capture timed and logged and shown in the editor,
    // then shows the median and 95th percentile; refused while anything runs.
    // As the run ends with its last capture as the editor's document, the
    // user is asked first when the document holds unsaved edits.
    void startBenchmark(int count);
    // The running benchmark stops before its next capture.
    void cancelBenchmark() { m_benchmarkCancelled = true; }
    bool benchmarkCancelled() const { return m_benchmarkCancelled; }

signals:
    // Every capture request, as it is made and before the road admits it.
    void requested(const CaptureRequest& request);

protected:
    // Escape in any window of ours cancels a running benchmark.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // startBenchmark once the document may go.
    void beginBenchmark(int count);
    static QCoro::Task<> runBenchmark(QPointer<CaptureController> self, int count, QPointer<QScreen> screen,
                                      QString runID, CaptureEngine::Backend backend);
    // Analytics resume and the backend can be chosen again.
    void endBenchmark();

    CaptureWorkflow::Parts parts();

    CaptureServices m_services;
    Shared m_shared;
    SelectionOverlays m_overlays;
    std::unique_ptr<CaptureWorkflow> m_workflow;
    bool m_benchmarkRunning = false;
    bool m_benchmarkCancelled = false;
};
