/*
 * Brings the editor's controls in line with the canvas and its document. contents() is the full
 * pass: it lays out the view and the open text edit, marks the current tool, drops a stale
 * selection, then runs inspector() and selectionLabel() and ends with the size and zoom readout.
 * Those two can also be called alone and check their own preconditions. Nothing is remembered
 * between calls: each reads the canvas and the controls anew through the session.
 */
#include "app/editing/EditorRefresh.h"

#include "app/editing/EditorSession.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/EditorInspector.h"
#include "editor/SelectionMeasure.h"
#include "editor/ToolRailButton.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <cmath>

EditorRefresh::EditorRefresh(EditorSession& session) : m_session(session) {}

void EditorRefresh::inspector() {
    EditorControls& controls = m_session.controls();
    if (!controls.colourPicker) return;
    EditorInspector::refresh(*m_session.canvas(), controls, m_session.textEditing().editor(),
                             m_session.counterNumber().target().has_value());
    if (EditorToolbar* toolbar = m_session.toolbar()) toolbar->validateVisibleItems();
}

void EditorRefresh::contents() {
    CanvasView& canvas = *m_session.canvas();
    EditorControls& controls = m_session.controls();
    const auto& document = canvas.document();
    if (!document || !controls.toolPicker) return;
    controls.scroll->layoutCanvas();
    if (TextEditorController* editor = m_session.textEditing().editor()) editor->updateLayout();
    canvas.update();
    // The tool's raw value serves as the picker's index and as the buttons' "tag" property, so
    // picker order, tags and raw values must stay in step.
    const int tool = canvas.tool().rawValue();
    controls.toolPicker->setCurrentIndex(tool);
    for (ToolRailButton* button : controls.toolButtons)
        button->setChecked(button->property("tag").toInt() == tool);
    // Comes before the inspector and the label, which would otherwise still describe a selection
    // that is gone.
    canvas.dropStaleSelection();
    canvas.refreshPointerFeedback();
    inspector();
    selectionLabel();
    const QSizeF size = document->pixelSize();
    const bool points = controls.measurementUnits->currentIndex() == 1;
    // Zoom is multiplied by the source scale: a zoom of 0.5 on an image of scale 2 reads as 100%.
    const double percent = std::round(canvas.zoom() * document->sourceScale() * 100);
    m_session.statusLine().show(
        {SelectionMeasure::selectionSizeText(points, size.width(), size.height(), document->sourceScale()) +
             QStringLiteral(" · %1%").arg(qint64(percent)),
         EditorStatusLine::Kind::readout});
}

void EditorRefresh::selectionLabel() {
    CanvasView& canvas = *m_session.canvas();
    EditorControls& controls = m_session.controls();
    const auto& document = canvas.document();
    if (!document) {
        controls.measurementLabel->clear();
        controls.zoomSelectionButton->setEnabled(false);
        return;
    }
    const auto bounds = CanvasCommands::selectionBounds(canvas);
    if (!bounds) {
        controls.measurementLabel->setText(QStringLiteral("No selection"));
        controls.zoomSelectionButton->setEnabled(false);
        return;
    }
    const bool points = controls.measurementUnits && controls.measurementUnits->currentIndex() == 1;
    controls.measurementLabel->setText(
        QStringLiteral("Selection: ") +
        SelectionMeasure::selectionSizeText(points, bounds->width(), bounds->height(), document->sourceScale()));
    // Stays off during a drag, even though there are bounds to measure.
    controls.zoomSelectionButton->setEnabled(!canvas.isDragging());
}
