/*
 * Wires the capture workflow to the editor and shows its results. installCaptureWorkflow() builds
 * the error presenter, then the workflow over it, and hands both small callbacks through which
 * they read and change the delegate's editor, status line and canvas. A capture enters through the
 * capture hook; its document comes back into the canvas through one callback, and another centres
 * and presents the editor. presentEditor() then arms a one-time timing hook on the canvas before
 * the window shows. The errors object must exist before the workflow, which is given a reference
 * to it.
 */
#include "app/AppDelegate.h"

#include "canvas/CanvasView.h"
#include "capture/ClipboardWriter.h"
#include "capture/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "platform/DesktopFocusService.h"
#include "platform/Pasteboard.h"
#include "platform/X11FocusControl.h"
#include "platform/XcbConnection.h"
#include "workflow/PasteBackTarget.h"
#include "workflow/Scheduler.h"

#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTimer>

void AppDelegate::installCaptureWorkflow() {
    // The callbacks below can be called after the delegate has gone, so each one that reaches it
    // tests this guarded pointer first and otherwise answers with an empty or neutral value.
    const QPointer self(this);
    m_errors = std::make_unique<OperationErrors>(OperationErrors::Parts{
        m_analytics,
        m_feedback,
        m_captureFeedback,
        [self] { return self ? self->m_controls.status->text() : QString(); },
        [self](const QString& text) {
            if (self) self->m_controls.status->setText(text);
        },
        [self] { return self ? self->m_canvas->document() : nullptr; },
        [self] { return self && self->m_editor && self->m_editor->isVisible(); },
        [self] {
            if (self) self->refreshEditor();
        },
        m_controls.copyFailureBanner,
        m_controls.copyFailureLabel,
    });
    // The callback runs the copy again from the canvas as it is at that moment, not from the image
    // whose copy failed.
    OperationErrors::makeCopyFailureBanner(*m_controls.copyFailureBanner, *m_controls.copyFailureLabel, [self] {
        if (self) self->copyCanvasImage();
    });
    editorHooks.hideCopyFailure = [self] {
        if (self) self->m_errors->hideCopyFailure();
    };
    m_workflow = std::make_unique<CaptureWorkflow>(CaptureWorkflow::Parts{
        *m_provider,
        m_engine,
        operations,
        m_preferences,
        m_analytics,
        m_targetResolver,
        m_captureFeedback,
        m_feedback,
        *m_errors,
        ClipboardWriter::generalPasteboard(),
        areaSelection,
        &m_overlays,
        [self] { return self && self->m_benchmarkRunning; },
        [self] { return self ? self->analyticsCaptureSource : QStringLiteral("app_command"); },
        [self] {
            QList<QWidget*> windows;
            if (!self) return windows;
            if (self->editorStandIn)
                windows.append(self->editorStandIn);
            else if (self->m_editor)
                windows.append(self->m_editor);
            if (self->m_settingsController) windows.append(self->m_settingsController.get());
            return windows;
        },
        [self](bool enabled) {
            if (self && self->m_controls.backendPopup) self->m_controls.backendPopup->setEnabled(enabled);
        },
        [self] {
            if (self) self->m_textEditing->end(true, false);
        },
        [self](std::shared_ptr<CaptureDocument> document, const QString& id) {
            if (!self) return;
            // The document goes in here and presentEditor() reads it back from the canvas, so this
            // callback has to run before the presenting one for the first draw to be timed against
            // the new image.
            self->m_canvas->setDocument(std::move(document));
            self->captureID = id;
            self->needsFitOnOpen = true;
        },
        [self](QScreen* screen, double requestedAt, const QString& id, double captureMs) {
            if (!self) return;
            self->centreEditor(screen);
            self->presentEditor(requestedAt, id, captureMs);
        },
        [self] {
            if (!self) return;
            // Disarms the hook and forgets the start time together, so a later draw is not
            // recorded against this request.
            self->m_canvas->onFirstDraw = {};
            self->lastStart.reset();
        },
        [self] { return self ? self->m_controls.status->text() : QString(); },
        [self](const QString& text) {
            if (self) self->m_controls.status->setText(text);
        },
        [self](const QByteArray& png) {
            if (self) self->writeClipboardPNG(png);
        },
        [rehearsal = m_pasteRehearsal] {
            // The target is looked up when the workflow calls this, not at installation; only the
            // rehearsal flag is fixed beforehand.
            return PasteBackTarget::captureFocusedTarget(std::make_shared<DesktopFocusService>(), Scheduler::realTime(),
                                                         rehearsal);
        },
        [](const RunningApplication& application) {
            // Without the display there is no window to give the front to,
            // and the capture that follows says what is wrong.
            try {
                // The focus control works over this connection, so the connection is declared
                // first and outlives it. When no front window is found the optional is empty and
                // nothing is activated.
                const XcbConnection connection;
                const X11FocusControl windows(connection);
                if (const std::optional<DesktopWindow> window = windows.frontWindowOf(application))
                    windows.activate(*window);
            } catch (const LabError&) {
            }
        },
    });
    capture = [self](CaptureMode mode, CaptureAction action) {
        if (self) self->m_workflow->capture({mode, action});
    };
}

void AppDelegate::centreEditor(QScreen* screen) {
    // An editor already on the target screen keeps the place the user gave it; only a change of
    // screen moves it.
    if (!m_editor || !screen || m_editor->screen() == screen) return;
    // Uses the area free of panels and the size with the window frame. For an area at 0,0 of 1920
    // by 1080 the centre is 959,539, so an 800 by 600 frame moves to 559,239.
    const QRect visible = screen->availableGeometry();
    const QSize size = m_editor->frameGeometry().size();
    m_editor->move(visible.center().x() - size.width() / 2, visible.center().y() - size.height() / 2);
}

void AppDelegate::presentEditor(std::optional<double> requestedAt, const std::optional<QString>& id,
                                std::optional<double> captureMs) {
    if (id) captureID = *id;
    const auto& document = m_canvas->document();
    // Timing needs both a request time and a document; opening the editor without either takes the
    // other branch.
    if (requestedAt && document) {
        lastStart = requestedAt;
        // Everything is captured by value, so the records keep this capture's id, start and size
        // even if another capture changes the delegate before the paint. A missing capture time is
        // recorded as 0.
        m_canvas->onFirstDraw = [captureID = captureID, start = *requestedAt, ms = captureMs.value_or(0),
                                 size = document->image().size()] {
            Metrics::shared().record(QStringLiteral("canvas_draw_submitted"),
                                     {{QStringLiteral("capture_id"), captureID},
                                      {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(start)},
                                      {QStringLiteral("capture_ms"), ms},
                                      {QStringLiteral("width"), size.width()},
                                      {QStringLiteral("height"), size.height()}});
            // After this paint and whatever was queued before it.
            QTimer::singleShot(0, [captureID, start] {
                Metrics::shared().record(QStringLiteral("event_loop_ready"),
                                         {{QStringLiteral("capture_id"), captureID},
                                          {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(start)}});
            });
        };
    } else {
        // Clears a hook left from an earlier capture that was never drawn; otherwise this plain
        // opening would be measured from that old request.
        m_canvas->onFirstDraw = {};
        lastStart.reset();
    }
    // Comes last, so the hook is in place before the window can paint for the first time.
    showEditorWindow();
}
