/*
 * Carries out the crop, history, zoom and measurement-unit commands on the canvas and its scroll
 * view. A history step goes to the focused text box if there is one, otherwise to the document,
 * and the image is fitted again when its size changed. The step zooms and actual size share
 * zoomAboutCentre, while zoomSelection works out its own anchor and scroll position.
 */
#include "app/editing/EditorCommands.h"

#include "analytics/Analytics.h"
#include "app/editing/EditorSession.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>

void EditorCommands::crop() {
    if (CanvasCommands::applyCrop(*m_canvas)) m_session.zoomToFit();
}

void EditorCommands::undoEdit() { editHistory(false); }

void EditorCommands::redoEdit() { editHistory(true); }

void EditorCommands::editHistory(bool redo) {
    if (InlineTextView* input = m_session.focusedTextView()) {
        redo ? input->redo() : input->undo();
        m_session.refreshInspector();
        return;
    }
    stepHistory(redo);
}

void EditorCommands::stepHistory(bool redo) {
    const auto document = m_canvas->document();
    if (!document) return;
    // Any interaction in progress is reset before the document changes under it.
    m_canvas->resetInteraction();
    m_controls.scroll->clearPinchAnchor();
    // Taken before the step for the comparison below: undoing a crop from 800 by 600 to 400 by 300
    // changes the size and fits the image again, while undoing an arrow leaves it equal and just
    // refreshes.
    const QSizeF size = document->pixelSize();
    redo ? document->redo() : document->undo();
    m_canvas->dropStaleSelection();
    // A crop or reset crop undone or redone changes the image's size.
    if (document->pixelSize() == size)
        m_session.refreshEditor();
    else
        m_session.zoomToFit();
}

void EditorCommands::resetCrop() {
    m_textEditing->end(true, true);
    m_canvas->resetInteraction();
    m_controls.scroll->clearPinchAnchor();
    const auto document = m_canvas->document();
    // A false result from resetCrop leaves the zoom as it is.
    if (document && document->resetCrop()) m_session.zoomToFit();
}

void EditorCommands::deleteArrow() {
    m_textEditing->end(true, true);
    CanvasCommands::deleteSelection(*m_canvas);
}

void EditorCommands::actualSize() {
    const QScreen* screen = m_session.editor() ? m_session.editor()->screen() : nullptr;
    // Zoom is device-independent pixels per image pixel. A screen ratio of 2 gives 0.5, one image
    // pixel to one screen dot; without a screen the ratio counts as 1.
    zoomAboutCentre(1 / (screen ? screen->devicePixelRatio() : 1.0));
}

void EditorCommands::zoomIn() { zoomAboutCentre(m_canvas->zoom() * CanvasNavigation::zoomStep); }

void EditorCommands::zoomOut() { zoomAboutCentre(m_canvas->zoom() / CanvasNavigation::zoomStep); }

void EditorCommands::zoomAboutCentre(double zoom) {
    m_controls.scroll->clearPinchAnchor();
    const auto anchor = m_controls.scroll->zoomAnchor();
    if (!anchor) return;
    m_controls.scroll->setZoom(zoom, anchor);
}

void EditorCommands::changeMeasurementUnits() {
    // Index 1 is pt, the second item the pop-up is filled with.
    m_analytics.track(AnalyticsEvent::preference,
                      {{AnalyticsField::preference, QStringLiteral("measurement_points")},
                       {AnalyticsField::enabled, m_controls.measurementUnits->currentIndex() == 1}});
    m_session.refreshEditor();
    // The keyboard goes back to the typing or the canvas, as after the other
    // inspector controls, once the key or click that chose has been handled:
    // a Return that confirmed the choice reaches the shortcuts after the
    // pop-up has closed, and would crop with the canvas already focused.
    EditorSession* session = &m_session;
    QMetaObject::invokeMethod(
        session,
        [session] {
            // Looked up when the queued call runs, so an edit that has ended by then sends the
            // focus to the canvas.
            if (TextEditorController* editor = session->textEditing().editor())
                editor->input()->setFocus(Qt::OtherFocusReason);
            else
                session->focusCanvas();
        },
        Qt::QueuedConnection);
}

void EditorCommands::zoomSelection() {
    m_textEditing->end(true, true);
    const auto document = m_canvas->document();
    const auto bounds = CanvasCommands::selectionBounds(*m_canvas);
    if (!document || !bounds || m_canvas->isDragging()) return;
    // Cuts off what lies beyond the image: bounds from -20 to 80 across become 0 to 80. An empty
    // result ends the command, which also keeps the divisions below from dividing by zero.
    const QRectF visible = bounds->intersected(QRectF(QPointF(0, 0), document->pixelSize()));
    if (visible.width() <= 0 || visible.height() <= 0) return;
    m_analytics.track(AnalyticsEvent::navigation,
                      {{AnalyticsField::source, QStringLiteral("selection_zoom")},
                       {AnalyticsField::synthetic, document->analyticsSource == u"fixture"}});
    CanvasScrollView& scroll = *m_controls.scroll;
    const QSizeF viewport = scroll.viewport()->size();
    const CanvasZoomAnchor anchor{document->id(), visible.center(), {viewport.width() / 2, viewport.height() / 2}};
    scroll.clearPinchAnchor();
    // The canvas's 24-point margin on each side, as fitting the image uses.
    const double zoom = std::min(std::max(viewport.width() - 48, 1.0) / visible.width(),
                                 std::max(viewport.height() - 48, 1.0) / visible.height());
    // The smaller ratio wins so that both sides fit. A viewport of 848 by 648 and a selection of
    // 400 by 100 give 800 / 400 = 2 and 600 / 100 = 6, so the zoom is 2.
    scroll.setZoom(zoom, anchor);
    // Worked out after setZoom, from the zoom and size the canvas then has, so that the
    // selection's middle lands in the viewport's middle.
    const QPointF origin = anchor.scrollOrigin(m_canvas->imageRect(), m_canvas->zoom(), m_canvas->size(), viewport);
    scroll.horizontalScrollBar()->setValue(qRound(origin.x()));
    scroll.verticalScrollBar()->setValue(qRound(origin.y()));
}
