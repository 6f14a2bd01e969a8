#include "app/editing/EditorSession.h"

#include "canvas/CanvasCommands.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/CounterNumberField.h"
#include "editor/EditorInspector.h"
#include "editor/SelectionMeasure.h"
#include "editor/ToolRailButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <cmath>

void EditorSession::focusCanvas() { m_canvas->setFocus(Qt::OtherFocusReason); }

void EditorSession::refreshInspector() {
    if (!m_controls.colourPicker) return;
    EditorInspector::refresh(*m_canvas, m_controls, m_textEditing->editor(), counterNumberTarget.has_value());
    if (m_toolbar) m_toolbar->validateVisibleItems();
}

void EditorSession::refreshEditorContents() {
    const auto& document = m_canvas->document();
    if (!document || !m_controls.toolPicker) return;
    m_controls.scroll->layoutCanvas();
    if (TextEditorController* editor = m_textEditing->editor()) editor->updateLayout();
    m_canvas->update();
    const int tool = m_canvas->tool().rawValue();
    m_controls.toolPicker->setCurrentIndex(tool);
    for (ToolRailButton* button : m_controls.toolButtons)
        button->setChecked(button->property("tag").toInt() == tool);
    m_canvas->dropStaleSelection();
    m_canvas->refreshPointerFeedback();
    refreshInspector();
    refreshSelectionLabel();
    if (statusHeld) return;
    const QSizeF size = document->pixelSize();
    const bool points = m_controls.measurementUnits->currentIndex() == 1;
    const double percent = std::round(m_canvas->zoom() * document->sourceScale() * 100);
    m_controls.status->setText(
        SelectionMeasure::selectionSizeText(points, size.width(), size.height(), document->sourceScale()) +
        QStringLiteral(" · %1%").arg(qint64(percent)));
    m_controls.status->setToolTip(
        QStringLiteral("100% matches the original on-screen size. Copy and Save keep the full image resolution."));
}

void EditorSession::refreshSelectionLabel() {
    const auto& document = m_canvas->document();
    if (!document) {
        m_controls.measurementLabel->clear();
        m_controls.zoomSelectionButton->setEnabled(false);
        return;
    }
    const auto bounds = CanvasCommands::selectionBounds(*m_canvas);
    if (!bounds) {
        m_controls.measurementLabel->setText(QStringLiteral("No selection"));
        m_controls.zoomSelectionButton->setEnabled(false);
        return;
    }
    const bool points = m_controls.measurementUnits && m_controls.measurementUnits->currentIndex() == 1;
    m_controls.measurementLabel->setText(
        QStringLiteral("Selection: ") +
        SelectionMeasure::selectionSizeText(points, bounds->width(), bounds->height(), document->sourceScale()));
    m_controls.zoomSelectionButton->setEnabled(!m_canvas->isDragging());
}

void EditorSession::connectCounterNumberField() {
    auto* field = new CounterNumberField(m_controls.counterNumberField);
    field->onBegin = [this] {
        const auto& document = m_canvas->document();
        if (!document || counterNumberTarget) return;
        const auto counter = m_canvas->selected<CounterAnnotation>();
        counterNumberTarget = {document->id(), counter ? std::optional(counter->id) : std::nullopt};
    };
    field->onReturn = [this] { focusCanvas(); };
    field->onEscape = [this] {
        counterNumberTarget.reset();
        focusCanvas();
        CanvasCommands::returnToSelectTool(*m_canvas);
        refreshEditor();
    };
    field->onEnd = [this] { commitCounterNumber(); };
}

void EditorSession::commitCounterNumber() {
    const auto target = std::exchange(counterNumberTarget, std::nullopt);
    const auto& document = m_canvas->document();
    if (!target || !document || target->first != document->id()) {
        refreshInspector();
        return;
    }
    const auto number = CounterNumberField::parse(m_controls.counterNumberField->text());
    if (!number || *number < 1 || *number > 999) {
        refreshInspector();
        m_controls.status->setText(QStringLiteral("Counter numbers must be between 1 and 999."));
        if (m_canvas->beep) m_canvas->beep();
        return;
    }
    if (!target->second) {
        document->setNextCounterNumber(*number);
    } else {
        const auto counters = document->counters();
        const auto found = std::find_if(counters.begin(), counters.end(), [&](const CounterAnnotation& counter) {
            return counter.id == *target->second;
        });
        if (found != counters.end()) {
            CounterAnnotation renumbered = *found;
            renumbered.number = *number;
            document->updateCounter(renumbered, QStringLiteral("Edit Counter"));
        }
    }
    refreshEditor();
}

InlineTextView* EditorSession::focusedTextView() const {
    TextEditorController* editor = m_textEditing->editor();
    if (!editor || !editor->input()) return nullptr;
    return QApplication::focusWidget() == editor->input() ? editor->input() : nullptr;
}

void EditorSession::endFieldEditing() {
    m_textEditing->end(true, true);
    if (counterNumberTarget) {
        m_canvas->setFocus(Qt::OtherFocusReason);
        // The focus moves only in an active window; the edit ends either way.
        if (counterNumberTarget) commitCounterNumber();
    }
}
