#include "app/editing/EditorSession.h"

#include "analytics/Analytics.h"
#include "analytics/DocumentSummary.h"
#include "canvas/CanvasScrollView.h"
#include "capture/OperationGate.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"
#include "selftest/FixtureView.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

EditorSession::EditorSession(Shared shared) : m_shared(shared), m_canvas(new CanvasView) {
    m_controls.scroll = new CanvasScrollView(m_canvas);
    m_textEditing = std::make_unique<InlineTextEditing>(m_canvas);
    m_controls.copyFailureBanner = new QWidget;
    m_controls.copyFailureLabel = new QLabel(m_controls.copyFailureBanner);
    m_controls.copyFailureLabel->setWordWrap(true);
    m_controls.status = new QLabel(QStringLiteral("Ready. Capture a screen or open the test image."));
    m_controls.status->setTextFormat(Qt::PlainText);
    // The status line takes the room the zoom buttons leave and shows the
    // whole of a long message on more lines.
    m_controls.status->setWordWrap(true);
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPolicy.setHeightForWidth(true);
    m_controls.status->setSizePolicy(statusPolicy);
    m_controls.cancelWaitButton = makeButton(QStringLiteral("Cancel"), Command::cancelClipboardRead);
    m_controls.cancelWaitButton->setShortcut(Qt::Key_Escape);
    m_controls.cancelWaitButton->hide();
    m_controls.measurementLabel = new QLabel(QStringLiteral("No selection"));
    m_controls.shapeOpacityLabel = new QLabel(QStringLiteral("Opacity"));
    m_controls.counterNumberLabel = new QLabel(QStringLiteral("Next"));
    m_controls.counterNumberField = new QLineEdit(QStringLiteral("1"));
    captureID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_controls.scroll->onZoomChange = [this] { refreshEditor(); };
    // Queued: the focus also moves while widgets are being destroyed, when
    // their window's children cannot be walked.
    connect(qApp, &QApplication::focusChanged, this, &EditorSession::validateMenus, Qt::QueuedConnection);
}

EditorSession::~EditorSession() {
    // The windows going below move the focus; nothing is validated any more.
    disconnect(qApp, nullptr, this, nullptr);
    m_textEditing.reset();
    delete m_editor;
    // What no window took is still ours.
    delete m_controls.scroll;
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

void EditorSession::trackToolChange(CanvasTool tool) {
    if (benchmarkRunning()) return;
    const auto& document = m_canvas->document();
    if (document && document->analyticsSource == u"fixture") return;
    m_shared.analytics.track(AnalyticsEvent::tool, {{AnalyticsField::tool, tool.analyticsName()}});
}

void EditorSession::showEditorWindow() {
    if ((outside.captureStatus && outside.captureStatus->selecting()) || !m_editor) return;
    if (!m_editor->isVisible()) {
        const auto& document = m_canvas->document();
        if (!document)
            m_shared.analytics.track(AnalyticsEvent::editor);
        else if (document->analyticsSource != u"fixture")
            m_shared.analytics.track(AnalyticsEvent::editor, documentSummary(*document));
    }
    m_shared.feedback.close();
    m_editor->bringToFront();
    m_canvas->setFocus(Qt::OtherFocusReason);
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
    refreshEditorContents();
    validateMenus();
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
    m_canvas->setZoom(CaptureGeometry::fitZoom(image.width(), image.height(), document->sourceScale(), viewport.width(),
                                               viewport.height()));
    m_controls.scroll->layoutCanvas();
    refreshEditor();
    m_controls.scroll->horizontalScrollBar()->setValue(0);
    m_controls.scroll->verticalScrollBar()->setValue(0);
}

void EditorSession::openInEditor(const QImage& image, const QString& analyticsSource) {
    auto document = std::make_shared<CaptureDocument>(image);
    document->analyticsSource = analyticsSource;
    lastStart.reset();
    needsFitOnOpen = true;
    m_canvas->setDocument(std::move(document));
    showEditorWindow();
}

void EditorSession::setCaptureDocument(std::shared_ptr<CaptureDocument> document, const QString& id) {
    m_canvas->setDocument(std::move(document));
    captureID = id;
    needsFitOnOpen = true;
}

void EditorSession::centreEditor(QScreen* screen) {
    if (!m_editor || !screen || m_editor->screen() == screen) return;
    const QRect visible = screen->availableGeometry();
    const QSize size = m_editor->frameGeometry().size();
    m_editor->move(visible.center().x() - size.width() / 2, visible.center().y() - size.height() / 2);
}

void EditorSession::presentEditor(std::optional<double> requestedAt, const std::optional<QString>& id,
                                  std::optional<double> captureMs) {
    if (id) captureID = *id;
    const auto& document = m_canvas->document();
    if (requestedAt && document) {
        lastStart = requestedAt;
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
        disarmTiming();
    }
    showEditorWindow();
}

void EditorSession::disarmTiming() {
    m_canvas->onFirstDraw = {};
    lastStart.reset();
}

void EditorSession::openTestImage() {
    if (!idle()) return;
    const QImage image = FixtureView::renderImage();
    if (image.isNull()) return;
    openInEditor(image, QStringLiteral("fixture"));
}
