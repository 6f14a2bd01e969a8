/*
 * Connects the editor's controls to the canvas and its document. installEditorCommands files a
 * handler under each action name; a handler reads its control and passes the change to the open
 * text editor or to the canvas. Tool changes go through the tool picker, whose index is the tool's
 * raw value, and refreshEditorContents copies the canvas's state back into the controls. A counter
 * number edit is held in counterNumberTarget from its begin until it is committed or escaped.
 */
#include "app/AppDelegate.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/CounterNumberField.h"
#include "editor/EditorInspector.h"
#include "editor/SelectionMeasure.h"
#include "editor/ToolRailButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <cmath>

namespace {

// The first space-separated word of a pop-up's title as a number.
std::optional<double> leadingNumber(const QString& title) {
    // The title "24 pt" gives "24" and so 24.0. A first word that is no number gives nothing, and
    // the callers then leave the style alone.
    bool ok = false;
    const double value = title.section(u' ', 0, 0).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

void AppDelegate::installEditorCommands() {
    // Wraps a member without parameters as a handler that drops its sender, so that it fits the
    // same map as the handlers that need to know which control fired.
    const auto command = [this](void (AppDelegate::*member)()) {
        return [this, member](QObject*) { (this->*member)(); };
    };
    // change turns the box's state into a style change with a single field set, so the shape's
    // other properties are not part of it. A sender that is not a check box does nothing.
    const auto shape = [this](auto change) {
        return [this, change](QObject* sender) {
            if (auto* box = qobject_cast<QCheckBox*>(sender)) styleShape(change(box->isChecked()));
        };
    };
    const std::map<QString, std::function<void(QObject*)>> editorActions{
        {QStringLiteral("changeTool"), command(&AppDelegate::applySelectedTool)},
        {QStringLiteral("changeToolFromRail"), [this](QObject* sender) { selectToolSegment(sender); }},
        {QStringLiteral("setToolFromPicker"), [this](QObject* sender) { selectToolSegment(sender); }},
        {QStringLiteral("changeArrowColour"), command(&AppDelegate::changeArrowColour)},
        {QStringLiteral("changeArrowWidth"), command(&AppDelegate::changeArrowWidth)},
        {QStringLiteral("changeTextSize"), command(&AppDelegate::changeTextSize)},
        {QStringLiteral("changeBackend"), command(&AppDelegate::applyBackend)},
        {QStringLiteral("selectBackendMenu"), [this](QObject* sender) { selectBackendMenu(sender); }},
        {QStringLiteral("changeCounterSize"), command(&AppDelegate::changeCounterSize)},
        {QStringLiteral("restartCounters"), command(&AppDelegate::restartCounters)},
        {QStringLiteral("crop"), command(&AppDelegate::crop)},
        {QStringLiteral("undoEdit"), command(&AppDelegate::undoEdit)},
        {QStringLiteral("redoEdit"), command(&AppDelegate::redoEdit)},
        {QStringLiteral("resetCrop"), command(&AppDelegate::resetCrop)},
        {QStringLiteral("deleteArrow"), command(&AppDelegate::deleteArrow)},
        {QStringLiteral("actualSize"), command(&AppDelegate::actualSize)},
        {QStringLiteral("zoomIn"), command(&AppDelegate::zoomIn)},
        {QStringLiteral("zoomOut"), command(&AppDelegate::zoomOut)},
        {QStringLiteral("zoomSelection"), command(&AppDelegate::zoomSelection)},
        {QStringLiteral("changeMeasurementUnits"), command(&AppDelegate::changeMeasurementUnits)},
        {QStringLiteral("cutText"),
         [this](QObject*) {
             if (InlineTextView* input = focusedTextView()) input->cut();
         }},
        {QStringLiteral("selectAllText"),
         [this](QObject*) {
             if (InlineTextView* input = focusedTextView()) input->selectAll();
         }},
        {QStringLiteral("changeShapeFill"), shape([](bool on) { return CanvasView::ShapeStyleChange{.filled = on}; })},
        {QStringLiteral("changeSpotlightBorder"),
         shape([](bool on) { return CanvasView::ShapeStyleChange{.border = on}; })},
        {QStringLiteral("changeSpotlightRadius"),
         [this](QObject*) {
             if (const auto radius = leadingNumber(m_controls.spotlightRadiusPicker->currentText()))
                 styleShape({.cornerRadius = *radius});
         }},
        {QStringLiteral("changeShapeOpacity"),
         [this](QObject*) {
             QString title = m_controls.shapeOpacityPicker->currentText();
             // The last character, the percent sign, goes before parsing: "40%" becomes 40 and
             // then an opacity of 0.4.
             title.chop(1);
             bool ok = false;
             const double percent = title.toDouble(&ok);
             if (ok) styleShape({.opacity = percent / 100});
         }},
    };
    actions.insert(editorActions.begin(), editorActions.end());

    editorHooks.refreshEditor = [this] { refreshEditorContents(); };
    editorHooks.refreshInspector = [this] { refreshInspector(); };
    editorHooks.refreshSelectionLabel = [this] { refreshSelectionLabel(); };
    // The zoom shows in the status line and affects the layout of the canvas, so a change of it
    // refreshes the editor.
    m_controls.scroll->onZoomChange = [this] { refreshEditor(); };
    operations.onChange = [this] { validateMenus(); };
    // Queued: the focus also moves while widgets are being destroyed, when
    // their window's children cannot be walked.
    connect(qApp, &QApplication::focusChanged, this, &AppDelegate::validateMenus, Qt::QueuedConnection);
}

void AppDelegate::focusCanvas() { m_canvas->setFocus(Qt::OtherFocusReason); }

void AppDelegate::refreshInspector() {
    // Without a colour picker there is no inspector to fill yet.
    if (!m_controls.colourPicker) return;
    EditorInspector::refresh(*m_canvas, m_controls, m_textEditing->editor(), counterNumberTarget.has_value());
    if (m_toolbar) m_toolbar->validateVisibleItems();
}

void AppDelegate::refreshEditorContents() {
    const auto& document = m_canvas->document();
    if (!document || !m_controls.toolPicker) return;
    m_controls.scroll->layoutCanvas();
    if (TextEditorController* editor = m_textEditing->editor()) editor->updateLayout();
    m_canvas->update();
    // The raw value is both the picker's index and the tag of a rail button, so one number marks
    // the tool in both places.
    const int tool = m_canvas->tool().rawValue();
    m_controls.toolPicker->setCurrentIndex(tool);
    for (ToolRailButton* button : m_controls.toolButtons)
        button->setChecked(button->property("tag").toInt() == tool);
    // Stale selections go first, because refreshSelectionLabel below measures whatever is still
    // selected.
    m_canvas->dropStaleSelection();
    m_canvas->refreshPointerFeedback();
    refreshInspector();
    refreshSelectionLabel();
    const QSizeF size = document->pixelSize();
    const bool points = m_controls.measurementUnits->currentIndex() == 1;
    // A capture with a source scale of 2 shown at zoom 0.5 gives 0.5 × 2 × 100 = 100%, its
    // original size on screen.
    const double percent = std::round(m_canvas->zoom() * document->sourceScale() * 100);
    m_controls.status->setText(
        SelectionMeasure::selectionSizeText(points, size.width(), size.height(), document->sourceScale()) +
        QStringLiteral(" · %1%").arg(qint64(percent)));
    m_controls.status->setToolTip(
        QStringLiteral("100% matches the original on-screen size. Copy and Save keep the full image resolution."));
}

// Without a document the label is empty, and without a selection it says so; both switch the zoom
// button off. With a selection the button is on except during a drag.
void AppDelegate::refreshSelectionLabel() {
    const auto& document = m_canvas->document();
    if (!document) {
        m_controls.measurementLabel->clear();
        m_controls.zoomSelectionButton->setEnabled(false);
        return;
    }
    const auto bounds = m_canvas->selectionBounds();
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

void AppDelegate::selectToolSegment(QObject* sender) {
    if (!sender) return;
    // The tag carries the tool's raw value. The picker is set first because applySelectedTool
    // reads the tool from there and not from the sender.
    m_controls.toolPicker->setCurrentIndex(sender->property("tag").toInt());
    applySelectedTool();
}

void AppDelegate::applySelectedTool() {
    // An index that names no tool falls back to select.
    const CanvasTool tool =
        CanvasTool::fromRawValue(m_controls.toolPicker->currentIndex()).value_or(CanvasTool::select);
    // Text editing ends while the canvas still has the tool the text was typed under; only then
    // does the tool change.
    m_textEditing->end(true, true);
    m_canvas->setTool(tool);
    if (tool != CanvasTool::select) m_canvas->selectArrow(std::nullopt);
    refreshEditor();
    focusCanvas();
}

void AppDelegate::changeArrowColour() {
    const auto colour = ArrowColour::fromRawValue(m_controls.colourPicker->currentText());
    if (!colour) return;
    // While text is being typed, the colour goes to that editor alone, and its input gets the
    // focus back so that typing can go on.
    if (TextEditorController* editor = m_textEditing->editor()) {
        editor->applyStyle(*colour, std::nullopt);
        editor->input()->setFocus(Qt::OtherFocusReason);
        return;
    }
    CanvasView& canvas = *m_canvas;
    const CanvasTool tool = canvas.tool();
    // The first match wins, so the order decides when a selection and the tool disagree: with a
    // counter selected under the text tool, the counter takes the colour. The arrow call gets what
    // no other branch claims.
    if (canvas.selectedShape() || canvas.shapeKindForTool())
        canvas.styleSelectedShape({.colour = *colour});
    else if (canvas.selectedCounter() || tool == CanvasTool::counter)
        canvas.styleSelectedCounter(*colour, std::nullopt);
    else if (canvas.selectedMarkup() || tool == CanvasTool::highlight || tool == CanvasTool::freehand)
        canvas.styleSelectedMarkup(*colour, std::nullopt);
    else if (tool == CanvasTool::text || canvas.selectedText())
        canvas.styleSelectedText(*colour, std::nullopt);
    else
        canvas.styleSelectedArrow(*colour, std::nullopt);
    focusCanvas();
}

void AppDelegate::changeArrowWidth() {
    const int index = m_controls.widthPicker->currentIndex();
    // The index looks up arrowWidths directly, so the picker's entries must keep that order. An
    // index of -1, when nothing is chosen, is ignored.
    if (index < 0 || index >= int(arrowWidths.size())) return;
    const double width = arrowWidths[size_t(index)];
    CanvasView& canvas = *m_canvas;
    // The markup's kind matters here, because a selected highlight does not enter the markup
    // branch unless the freehand tool is active.
    const auto markup = canvas.selectedMarkup();
    if (canvas.selectedShape() || canvas.shapeKindForTool())
        canvas.styleSelectedShape({.width = width});
    else if ((markup && markup->kind == MarkupAnnotation::Kind::freehand) || canvas.tool() == CanvasTool::freehand)
        canvas.styleSelectedMarkup(std::nullopt, width);
    else
        canvas.styleSelectedArrow(std::nullopt, width);
    focusCanvas();
}

void AppDelegate::changeTextSize() {
    const auto size = leadingNumber(m_controls.textSizePicker->currentText());
    if (!size) return;
    if (TextEditorController* editor = m_textEditing->editor()) {
        editor->applyStyle(std::nullopt, *size);
        editor->input()->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_canvas->styleSelectedText(std::nullopt, *size);
    focusCanvas();
}

void AppDelegate::applyBackend() {
    // The engine keeps its backend during a benchmark, so the captures of one run are not split
    // between two.
    if (isBusy() || m_benchmarkRunning) return;
    const auto& backends = CaptureEngine::Backend::allCases();
    const int index = m_controls.backendPopup->currentIndex();
    if (index < 0 || index >= int(backends.size())) return;
    m_engine.setBackend(backends[size_t(index)]);
}

void AppDelegate::selectBackendMenu(QObject* sender) {
    // Tested here as well as in applyBackend: without it the pop-up would move to a backend that
    // the engine was not given.
    if (isBusy() || m_benchmarkRunning) return;
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    // The menu item's data is an index into the pop-up, which follows the order of
    // Backend::allCases.
    m_controls.backendPopup->setCurrentIndex(item->data().toInt());
    applyBackend();
}

void AppDelegate::styleShape(const CanvasView::ShapeStyleChange& change) {
    m_canvas->styleSelectedShape(change);
    focusCanvas();
}

void AppDelegate::changeCounterSize() {
    const auto diameter = leadingNumber(m_controls.counterSizePicker->currentText());
    if (!diameter) return;
    // The canvas takes the focus first, so that an open counter number edit can end before the
    // size is applied.
    focusCanvas();
    m_canvas->styleSelectedCounter(std::nullopt, *diameter);
}

void AppDelegate::restartCounters() {
    // The focus moves before the reset, because an open number edit may commit through onEnd, and
    // a commit after the reset could overwrite the 1.
    focusCanvas();
    if (const auto& document = m_canvas->document()) document->setNextCounterNumber(1);
    m_canvas->selectCounter(std::nullopt);
    m_canvas->setTool(CanvasTool::counter);
    refreshEditor();
}

void AppDelegate::connectCounterNumberField() {
    auto* field = new CounterNumberField(m_controls.counterNumberField);
    field->onBegin = [this] {
        const auto& document = m_canvas->document();
        // A begin during an open edit keeps the first target, so the number still goes where the
        // edit started.
        if (!document || counterNumberTarget) return;
        const auto counter = m_canvas->selectedCounter();
        // Holds ids and not the objects, since either may be gone by the commit. An empty counter
        // id means that the number is for the next counter to be placed.
        counterNumberTarget = {document->id(), counter ? std::optional(counter->id) : std::nullopt};
    };
    field->onReturn = [this] { focusCanvas(); };
    field->onEscape = [this] {
        // Cleared before the focus moves, so that an onEnd set off by the move finds no target in
        // commitCounterNumber and the typed number is dropped.
        counterNumberTarget.reset();
        focusCanvas();
        m_canvas->returnToSelectTool();
        refreshEditor();
    };
    field->onEnd = [this] { commitCounterNumber(); };
}

void AppDelegate::commitCounterNumber() {
    // Taken and cleared in one step, so a second call for the same edit commits nothing, and the
    // refreshes below no longer see an edit in progress.
    const auto target = std::exchange(counterNumberTarget, std::nullopt);
    const auto& document = m_canvas->document();
    // Another document may have come into the editor since the edit began; a number typed for the
    // old one is not applied to the new one.
    if (!target || !document || target->first != document->id()) {
        refreshInspector();
        return;
    }
    const auto number = CounterNumberField::parse(m_controls.counterNumberField->text());
    // Accepts 1 and 999 but not 0, 1000 or text that does not parse. A refused number leaves the
    // document as it was.
    if (!number || *number < 1 || *number > 999) {
        refreshInspector();
        m_controls.status->setText(QStringLiteral("Counter numbers must be between 1 and 999."));
        if (m_canvas->beep) m_canvas->beep();
        return;
    }
    // With no counter selected at the start of the edit, the number becomes the one the next
    // counter gets.
    if (!target->second) {
        document->setNextCounterNumber(*number);
    } else {
        const auto counters = document->counters();
        const auto found = std::find_if(counters.begin(), counters.end(), [&](const CounterAnnotation& counter) {
            return counter.id == *target->second;
        });
        // A counter deleted during the edit is not found, and nothing is renumbered. Otherwise a
        // copy with the same id and the new number goes back to the document.
        if (found != counters.end()) {
            CounterAnnotation renumbered = *found;
            renumbered.number = *number;
            document->updateCounter(renumbered, QStringLiteral("Edit Counter"));
        }
    }
    refreshEditor();
}
