/*
 * Ties the canvas, the editor window and its controls together and steers how a document comes on
 * screen. A document arrives through openInEditor() or setCaptureDocument(), which both set
 * needsFitOnOpen; showEditorWindow() later uses that mark up by fitting the zoom, or else just
 * refreshes. refreshEditor() updates the view first and the menus after it. The constructor makes
 * controls before there is a window, so buildEditorWindow() has to run before showing has any
 * effect. The canvas, window and toolbar are held by guarded pointers, which turn null when the
 * widget is destroyed.
 */
#include "app/editing/EditorSession.h"

#include "analytics/Analytics.h"
#include "analytics/DocumentSummary.h"
#include "app/editing/CommandControls.h"
#include "app/editing/EditorSheets.h"
#include "app/editing/EditorWindowBuilder.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"
#include "platform/WindowWithdrawal.h"
#include "selftest/FixtureView.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

EditorSession::EditorSession(Shared shared)
    : m_shared(shared), m_canvas(new CanvasView), m_refresh(*this), m_counterNumber(*this),
      m_menuValidation(*this, shared.preferences, shared.engine) {
    // These widgets start without a window; the builder places them later, and the destructor
    // deletes those that were never placed.
    m_controls.scroll = new CanvasScrollView(m_canvas);
    m_textEditing = std::make_unique<InlineTextEditing>(m_canvas, m_shared.clipboard);
    m_controls.copyFailureBanner = new QWidget;
    m_controls.copyFailureLabel = new QLabel(m_controls.copyFailureBanner);
    m_controls.copyFailureLabel->setWordWrap(true);
    m_controls.status = m_statusLine.label();
    m_controls.cancelWaitButton =
        CommandControls::makeButton(m_shared.commands, QStringLiteral("Cancel"), Command::cancelClipboardRead);
    m_controls.cancelWaitButton->setShortcut(Qt::Key_Escape);
    m_controls.cancelWaitButton->hide();
    m_controls.measurementLabel = new QLabel(QStringLiteral("No selection"));
    m_controls.shapeOpacityLabel = new QLabel(QStringLiteral("Opacity"));
    m_controls.counterNumberLabel = new QLabel(QStringLiteral("Next"));
    m_controls.counterNumberField = new QLineEdit(QStringLiteral("1"));
    // Gives the timing log an identifier before any capture has supplied its own.
    captureID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A zoom change can come before the window's controls exist; the refresh then returns early by
    // its own checks.
    m_controls.scroll->onZoomChange = [this] { refreshEditor(); };
    // Queued: the focus also moves while widgets are being destroyed, when
    // their window's children cannot be walked.
    connect(qApp, &QApplication::focusChanged, this, &EditorSession::validateMenus, Qt::QueuedConnection);
}

EditorSession::~EditorSession() {
    // The windows going below move the focus; nothing is validated any more.
    disconnect(qApp, nullptr, this, nullptr);
    // The inline editing works on the canvas, so it goes before the window and the scroll view,
    // whose destruction can take the canvas with it.
    m_textEditing.reset();
    delete m_editor;
    // What no window took is still ours.
    delete m_controls.scroll;
    // The failure label is this banner's child and is deleted with it, which is why it is not
    // named here.
    delete m_controls.copyFailureBanner;
    delete m_controls.status;
    delete m_controls.cancelWaitButton;
    delete m_controls.measurementLabel;
    delete m_controls.shapeOpacityLabel;
    delete m_controls.counterNumberLabel;
    delete m_controls.counterNumberField;
}

bool EditorSession::idle() const { return !m_shared.gate.isBusy() && !benchmarkRunning(); }

bool EditorSession::benchmarkRunning() const {
    return outside.captureStatus && outside.captureStatus->benchmarkRunning();
}

void EditorSession::buildEditorWindow() {
    // A second call replaces the window: deleting the old one also clears the guarded pointer
    // before the new one is stored.
    delete m_editor;
    auto* window = new EditorWindow;
    m_editor = window;
    m_shared.windows.setEditor(window);
    EditorWindowBuilder builder(*this, m_shared);
    m_toolbar = builder.build(*window);
    // Runs after the toolbar is stored, so a refresh set off by the wiring would find the new one.
    builder.wire(*window);
}

void EditorSession::showEditorWindow() {
    // Returning here leaves needsFitOnOpen set, so the fit is still due at the next showing.
    if ((outside.captureStatus && outside.captureStatus->selecting()) || !m_editor) return;
    // Counts only a change from hidden to shown; raising a window already on screen is not
    // tracked, nor is a fixture document.
    if (!WindowWithdrawal::shown(*m_editor)) {
        const auto& document = m_canvas->document();
        if (!document)
            m_shared.analytics.track(AnalyticsEvent::editor);
        else if (document->analyticsSource != u"fixture")
            m_shared.analytics.track(AnalyticsEvent::editor, documentSummary(*document));
    }
    m_shared.feedback.close();
    m_editor->bringToFront();
    m_canvas->setFocus(Qt::OtherFocusReason);
    // Cleared before the call so the fit happens once. zoomToFit() refreshes the editor itself,
    // hence no second refresh in this branch.
    if (needsFitOnOpen) {
        needsFitOnOpen = false;
        zoomToFit();
    } else {
        refreshEditor();
    }
}

void EditorSession::windowDidResize() {
    m_controls.scroll->clearPinchAnchor();
    refreshEditor();
}

void EditorSession::refreshEditor() {
    m_refresh.contents();
    validateMenus();
}

void EditorSession::validateMenus() { m_menuValidation.validateAll(); }

void EditorSession::focusCanvas() { m_canvas->setFocus(Qt::OtherFocusReason); }

void EditorSession::focusEditing() {
    if (TextEditorController* editor = m_textEditing->editor())
        editor->input()->setFocus(Qt::OtherFocusReason);
    else
        focusCanvas();
}

InlineTextView* EditorSession::focusedTextView() const {
    TextEditorController* editor = m_textEditing->editor();
    // A text edit that is open but lacks the keyboard gives null too, so callers can't use this to
    // learn whether one is open.
    if (!editor || !editor->input()) return nullptr;
    return QApplication::focusWidget() == editor->input() ? editor->input() : nullptr;
}

void EditorSession::endFieldEditing() {
    m_textEditing->end(true, true);
    // Moving the focus may already end the number edit, so the target is asked for again before
    // committing; otherwise it could be committed twice.
    if (m_counterNumber.target()) {
        m_canvas->setFocus(Qt::OtherFocusReason);
        // The focus moves only in an active window; the edit ends either way.
        if (m_counterNumber.target()) m_counterNumber.commit();
    }
}

void EditorSession::zoomToFit() {
    const auto& document = m_canvas->document();
    if (!document || m_canvas->isDragging()) return;
    m_controls.scroll->clearPinchAnchor();
    // The scroll view takes its final size first, also in a window not yet
    // shown.
    if (m_editor && m_editor->layout()) m_editor->layout()->activate();
    // The image with the canvas's 24-point margin on every side inside the
    // viewport, never above its size on screen.
    const QSizeF image = document->pixelSize();
    const QSize viewport = m_controls.scroll->viewport()->size();
    // Set only after the window's layout has been activated, since the fit depends on the viewport
    // size just read.
    m_canvas->setZoom(CaptureGeometry::fitZoom(image.width(), image.height(), document->sourceScale(), viewport.width(),
                                               viewport.height()));
    m_controls.scroll->layoutCanvas();
    refreshEditor();
    // Both bars are reset last because the refresh lays the canvas out once more and could move
    // them again.
    m_controls.scroll->horizontalScrollBar()->setValue(0);
    m_controls.scroll->verticalScrollBar()->setValue(0);
}

void EditorSession::openInEditor(const QImage& image, const QString& analyticsSource) {
    auto document = std::make_shared<CaptureDocument>(image);
    // Tagged before the window is shown, because showEditorWindow() reads the tag to leave
    // fixtures out of the count.
    document->analyticsSource = analyticsSource;
    lastStart.reset();
    needsFitOnOpen = true;
    m_canvas->setDocument(std::move(document));
    showEditorWindow();
}

// Only swaps the document and identifier; showing it is a separate step, taken by presentCapture()
// or presentEditor().
void EditorSession::setCaptureDocument(std::shared_ptr<CaptureDocument> document, const QString& id) {
    m_canvas->setDocument(std::move(document));
    captureID = id;
    needsFitOnOpen = true;
}

void EditorSession::presentCapture(QScreen* screen, double requestedAt, const QString& captureID, double captureMs) {
    if (m_editor && screen && m_editor->screen() != screen) {
        const QRect visible = screen->availableGeometry();
        const QSize size = m_editor->frameGeometry().size();
        // The frame's size is used because move() places the frame, too. On an area 1920 wide
        // starting at 0, the centre is 959, so a window 800 wide goes to x = 559.
        m_editor->move(visible.center().x() - size.width() / 2, visible.center().y() - size.height() / 2);
    }
    presentEditor(requestedAt, captureID, captureMs);
}

void EditorSession::presentEditor(std::optional<double> requestedAt, const std::optional<QString>& id,
                                  std::optional<double> captureMs) {
    if (id) captureID = *id;
    const auto& document = m_canvas->document();
    // Both a request time and a document are needed for timing. Otherwise the marks are cleared,
    // so an earlier capture's callback can't fire for this showing.
    if (requestedAt && document) {
        lastStart = requestedAt;
        // Everything is captured by value: captureID and the document may have changed by the time
        // the canvas draws. A missing capture time is logged as 0.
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
                // Uses the same start as the draw mark, so the two can be subtracted: 120 ms and
                // 135 ms mean the loop came free 15 ms after the draw was logged.
                Metrics::shared().record(QStringLiteral("event_loop_ready"),
                                         {{QStringLiteral("capture_id"), captureID},
                                          {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(start)}});
            });
        };
    } else {
        disarmTiming();
    }
    // Comes after the callback is armed, or the first draw could pass unrecorded.
    showEditorWindow();
}

void EditorSession::disarmTiming() {
    m_canvas->onFirstDraw = {};
    lastStart.reset();
}

void EditorSession::openTestImage() {
    if (!idle()) return;
    const QImage image = FixtureView::renderImage();
    // A failed render leaves the current document in place.
    if (image.isNull()) return;
    openInEditor(image, QStringLiteral("fixture"));
}

bool EditorSession::showsSheet() const { return m_editor && m_editor->hasAttachedSheet(); }

void EditorSession::setBackendEnabled(bool enabled) {
    if (m_controls.backendPopup) m_controls.backendPopup->setEnabled(enabled);
}

void EditorSession::endTextEditing() { m_textEditing->end(true, false); }

QString EditorSession::status() const { return m_statusLine.shown().text; }

void EditorSession::setStatus(const QString& text) { m_statusLine.show({text, EditorStatusLine::Kind::message}); }

bool EditorSession::editorVisible() const { return m_editor && WindowWithdrawal::shown(*m_editor); }

std::shared_ptr<CaptureDocument> EditorSession::shownDocument() const {
    return m_canvas ? m_canvas->document() : nullptr;
}

void EditorSession::setCanvasCrop(QAction& crop) {
    // Menus built again leave no second Return on the canvas.
    for (QAction* previous : m_canvas->actions())
        m_canvas->removeAction(previous);
    m_canvas->addAction(&crop);
}

void EditorSession::setMainMenu(QMenuBar& menuBar) {
    // Does nothing without a window, so the menu bar has to be set after buildEditorWindow(), and
    // again after a rebuild.
    if (m_editor) m_editor->setMenuBar(&menuBar);
}

bool EditorSession::dragging() const { return m_canvas && m_canvas->isDragging(); }

void EditorSession::endEditingBeforeRestart() {
    m_textEditing->end(true, true);
    if (m_counterNumber.target() && m_canvas) m_canvas->setFocus();
}

QCoro::Task<std::optional<QString>> EditorSession::choosePNGFile(QString name, QString folder) {
    // Hands on the sheet's own task; the strings are moved into it, and the session serves as both
    // editor and context.
    return EditorSheets::choosePNGFile(*this, this, std::move(name), std::move(folder));
}
