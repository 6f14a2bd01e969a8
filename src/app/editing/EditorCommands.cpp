#include "app/editing/EditorCommands.h"

#include "app/editing/EditorSession.h"
#include "canvas/CanvasCommands.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "capture/CaptureEngine.h"
#include "document/CaptureDocument.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>

namespace {

// The first space-separated word of a pop-up's title as a number.
std::optional<double> leadingNumber(const QString& title) {
    bool ok = false;
    const double value = title.section(u' ', 0, 0).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

EditorCommands::EditorCommands(EditorSession& session, Analytics& analytics, CaptureEngine& engine)
    : m_session(session), m_analytics(analytics), m_engine(engine), m_canvas(session.canvas()),
      m_controls(session.controls()), m_textEditing(&session.textEditing()) {}

void EditorCommands::addTo(CommandTable& commands) {
    const auto command = [this](void (EditorCommands::*member)()) {
        return [this, member](QObject*) { (this->*member)(); };
    };
    const auto shape = [this](auto change) {
        return [this, change](QObject* sender) {
            if (auto* box = qobject_cast<QCheckBox*>(sender)) styleShape(change(box->isChecked()));
        };
    };
    commands.set(Command::changeTool, command(&EditorCommands::applySelectedTool));
    commands.set(Command::changeToolFromRail, [this](QObject* sender) { selectToolSegment(sender); });
    commands.set(Command::changeArrowColour, command(&EditorCommands::changeArrowColour));
    commands.set(Command::changeArrowWidth, command(&EditorCommands::changeArrowWidth));
    commands.set(Command::changeTextSize, command(&EditorCommands::changeTextSize));
    commands.set(Command::changeBackend, command(&EditorCommands::applyBackend));
    commands.set(Command::selectBackendMenu, [this](QObject* sender) { selectBackendMenu(sender); });
    commands.set(Command::changeCounterSize, command(&EditorCommands::changeCounterSize));
    commands.set(Command::restartCounters, command(&EditorCommands::restartCounters));
    commands.set(Command::crop, command(&EditorCommands::crop));
    commands.set(Command::undoEdit, command(&EditorCommands::undoEdit));
    commands.set(Command::redoEdit, command(&EditorCommands::redoEdit));
    commands.set(Command::resetCrop, command(&EditorCommands::resetCrop));
    commands.set(Command::deleteArrow, command(&EditorCommands::deleteArrow));
    commands.set(Command::actualSize, command(&EditorCommands::actualSize));
    commands.set(Command::zoomIn, command(&EditorCommands::zoomIn));
    commands.set(Command::zoomOut, command(&EditorCommands::zoomOut));
    commands.set(Command::zoomSelection, command(&EditorCommands::zoomSelection));
    commands.set(Command::changeMeasurementUnits, command(&EditorCommands::changeMeasurementUnits));
    commands.set(Command::cutText, [this](QObject*) {
        if (InlineTextView* input = m_session.focusedTextView()) input->cut();
    });
    commands.set(Command::selectAllText, [this](QObject*) {
        if (InlineTextView* input = m_session.focusedTextView()) input->selectAll();
    });
    commands.set(Command::changeShapeFill,
                 shape([](bool on) { return CanvasCommands::ShapeStyleChange{.filled = on}; }));
    commands.set(Command::changeSpotlightBorder,
                 shape([](bool on) { return CanvasCommands::ShapeStyleChange{.border = on}; }));
    commands.set(Command::changeSpotlightRadius, [this](QObject*) {
        if (const auto radius = leadingNumber(m_controls.spotlightRadiusPicker->currentText()))
            styleShape({.cornerRadius = *radius});
    });
    commands.set(Command::changeShapeOpacity, [this](QObject*) {
        QString title = m_controls.shapeOpacityPicker->currentText();
        title.chop(1);
        bool ok = false;
        const double percent = title.toDouble(&ok);
        if (ok) styleShape({.opacity = percent / 100});
    });
}

void EditorCommands::selectToolSegment(QObject* sender) {
    if (!sender) return;
    m_controls.toolPicker->setCurrentIndex(sender->property("tag").toInt());
    applySelectedTool();
}

void EditorCommands::applySelectedTool() {
    const CanvasTool tool =
        CanvasTool::fromRawValue(m_controls.toolPicker->currentIndex()).value_or(CanvasTool::select);
    m_textEditing->end(true, true);
    m_canvas->setTool(tool);
    if (tool != CanvasTool::select) m_canvas->select<Arrow>(std::nullopt);
    m_session.refreshEditor();
    m_session.focusCanvas();
}

void EditorCommands::changeArrowColour() {
    const auto colour = ArrowColour::fromRawValue(m_controls.colourPicker->currentText());
    if (!colour) return;
    if (TextEditorController* editor = m_textEditing->editor()) {
        editor->applyStyle(*colour, std::nullopt);
        editor->input()->setFocus(Qt::OtherFocusReason);
        return;
    }
    CanvasView& canvas = *m_canvas;
    const CanvasTool tool = canvas.tool();
    if (canvas.selected<ShapeAnnotation>() || canvas.tool().shapeKind())
        CanvasCommands::styleSelectedShape(canvas, {.colour = *colour});
    else if (canvas.selected<CounterAnnotation>() || tool == CanvasTool::counter)
        CanvasCommands::styleSelectedCounter(canvas, *colour, std::nullopt);
    else if (canvas.selected<MarkupAnnotation>() || tool == CanvasTool::highlight || tool == CanvasTool::freehand)
        CanvasCommands::styleSelectedMarkup(canvas, *colour, std::nullopt);
    else if (tool == CanvasTool::text || canvas.selected<TextAnnotation>())
        CanvasCommands::styleSelectedText(canvas, *colour, std::nullopt);
    else
        CanvasCommands::styleSelectedArrow(canvas, *colour, std::nullopt);
    m_session.focusCanvas();
}

void EditorCommands::changeArrowWidth() {
    const int index = m_controls.widthPicker->currentIndex();
    if (index < 0 || index >= int(EditorControls::arrowWidths.size())) return;
    const double width = EditorControls::arrowWidths[size_t(index)];
    CanvasView& canvas = *m_canvas;
    const auto markup = canvas.selected<MarkupAnnotation>();
    if (canvas.selected<ShapeAnnotation>() || canvas.tool().shapeKind())
        CanvasCommands::styleSelectedShape(canvas, {.width = width});
    else if ((markup && markup->kind == MarkupAnnotation::Kind::freehand) || canvas.tool() == CanvasTool::freehand)
        CanvasCommands::styleSelectedMarkup(canvas, std::nullopt, width);
    else
        CanvasCommands::styleSelectedArrow(canvas, std::nullopt, width);
    m_session.focusCanvas();
}

void EditorCommands::changeTextSize() {
    const auto size = leadingNumber(m_controls.textSizePicker->currentText());
    if (!size) return;
    if (TextEditorController* editor = m_textEditing->editor()) {
        editor->applyStyle(std::nullopt, *size);
        editor->input()->setFocus(Qt::OtherFocusReason);
        return;
    }
    CanvasCommands::styleSelectedText(*m_canvas, std::nullopt, *size);
    m_session.focusCanvas();
}

void EditorCommands::applyBackend() {
    if (!m_session.idle()) return;
    const auto& backends = CaptureEngine::Backend::allCases();
    const int index = m_controls.backendPopup->currentIndex();
    if (index < 0 || index >= int(backends.size())) return;
    m_engine.setBackend(backends[size_t(index)]);
}

void EditorCommands::selectBackendMenu(QObject* sender) {
    if (!m_session.idle()) return;
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    m_controls.backendPopup->setCurrentIndex(item->data().toInt());
    applyBackend();
}

void EditorCommands::styleShape(const CanvasCommands::ShapeStyleChange& change) {
    CanvasCommands::styleSelectedShape(*m_canvas, change);
    m_session.focusCanvas();
}

void EditorCommands::changeCounterSize() {
    const auto diameter = leadingNumber(m_controls.counterSizePicker->currentText());
    if (!diameter) return;
    m_session.focusCanvas();
    CanvasCommands::styleSelectedCounter(*m_canvas, std::nullopt, *diameter);
}

void EditorCommands::restartCounters() {
    m_session.focusCanvas();
    if (const auto& document = m_canvas->document()) document->setNextCounterNumber(1);
    m_canvas->select<CounterAnnotation>(std::nullopt);
    m_canvas->setTool(CanvasTool::counter);
    m_session.refreshEditor();
}
