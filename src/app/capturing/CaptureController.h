#pragma once

#include "app/SaveFirstPrompt.h"
#include "app/ShellSides.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureMode.h"
#include "capture/SelectionOverlays.h"
#include "hotkeys/CaptureAction.h"
#include "hotkeys/CaptureSource.h"
#include "workflow/CaptureWorkflow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Analytics;
class CaptureDocument;
class CaptureFeedbackController;
class CaptureProvider;
class FeedbackController;
class OperationErrors;
class OperationGate;
class Pasteboard;
class Preferences;
class WindowTargetResolver;
class QImage;
class QScreen;
class QWidget;

// The application's captures: requests through the capture road, the one
// open area selection, the pool of overlays it takes, and the capture
// benchmark. The editor is reached only through the callbacks of Editor,
// which the composition root fills in. Main thread only.
class CaptureController : public QObject, public ShellCaptures {
    Q_OBJECT

public:
    // The editor's side of a capture.
    struct Editor {
        // The editor window once it is made, and our other windows that a
        // capture hides (Settings, the problem report).
        std::function<QWidget*()> window;
        std::function<QList<QWidget*>()> otherWindows;
        std::function<void(bool enabled)> setBackendEnabled;
        // Commits an open inline text edit without refocusing the canvas.
        std::function<void()> endTextEditing;
        std::function<void(std::shared_ptr<CaptureDocument> document, const QString& captureID)> setDocument;
        // Centres the editor on the screen, shows it and arms the first-draw marks.
        std::function<void(QScreen* screen, double requestedAt, const QString& captureID, double captureMs)> present;
        std::function<void()> disarmTiming;
        std::function<QString()> status;
        std::function<void(const QString&)> setStatus;
        // May throw.
        std::function<void(const QByteArray& png)> writeClipboardPNG;
        // A benchmark capture as the editor's document, its first draw timed
        // from start when given.
        std::function<void(const QImage& image, std::optional<double> start, const QString& captureID,
                           double captureMs)>
            showBenchmarkCapture;
        std::function<void()> show;
        std::function<void()> showFixture;
        // Runs then once the editor's document may be replaced, asking
        // first when it holds unsaved edits (see EditorTransfer).
        std::function<void(const SaveFirstPrompt::Question& question, std::function<void()> then)> askBeforeReplacing;
    };

    // The long-lived objects a capture uses; the root owns them.
    struct Shared {
        CaptureProvider& provider;
        CaptureEngine& engine;
        OperationGate& gate;
        Preferences& preferences;
        Analytics& analytics;
        WindowTargetResolver& resolver;
        CaptureFeedbackController& captureFeedback;
        FeedbackController& feedback;
        OperationErrors& errors;
        Pasteboard& pasteboard;
        // The paste-back rehearsal run: a capture and paste then takes only
        // the synthetic composer as its destination.
        bool pasteRehearsal = false;
    };

    CaptureController(Shared shared, Editor editor);
    ~CaptureController() override;

    CaptureController(const CaptureController&) = delete;
    CaptureController& operator=(const CaptureController&) = delete;

    // Starts one capture; returns at once.
    void capture(CaptureMode mode, CaptureAction action, CaptureSource source);
    CaptureWorkflow& workflow() { return *m_workflow; }
    // The overlays every area selection takes, made ready at launch.
    SelectionOverlays& overlays() { return m_overlays; }
    // The open area selection; while set, requests are refused.
    std::unique_ptr<AreaSelectionSession> areaSelection;
    // A window the self-capture verification puts in the editor window's
    // place: the capture road then sees it as the first of our windows.
    QPointer<QWidget> editorStandIn;

    bool benchmarkRunning() const override { return m_benchmarkRunning; }
    bool selecting() const override { return areaSelection != nullptr; }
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
    bool cancelBenchmark = false;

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
    QList<QWidget*> ownWindows() const;

    CaptureWorkflow::Parts parts();

    Shared m_shared;
    Editor m_editor;
    SelectionOverlays m_overlays;
    std::unique_ptr<CaptureWorkflow> m_workflow;
    bool m_benchmarkRunning = false;
};
