/*
 * Carries out editor commands by reading the choice from the shared controls or the sender and
 * passing it to the canvas, the document or the capture engine. addTo registers the handlers in
 * the command table, which calls them with the control or menu item that sent the command. With a
 * text editor open, colour and text size go to that editor, while changing tool, resetting the
 * crop, deleting and zooming to the selection end the typing first. Steps that change the image's
 * size fit it to the window again; others refresh the editor or give the keyboard back to the
 * canvas.
 */
#include "app/editing/EditorCommands.h"

#include "analytics/Analytics.h"
#include "app/editing/EditorSession.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "capture/CaptureEngine.h"
#include "document/CaptureDocument.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>

namespace {

// The first space-separated word of a pop-up's title as a number.
std::optional<double> leadingNumber(const QString& title) {
    bool ok = false;
    // A title such as "24 pt" gives 24. The flag is needed because a failed conversion returns 0,
    // which would pass for a real value.
    const double value = title.section(u' ', 0, 0).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

EditorCommands::EditorCommands(EditorSession& session, Analytics& analytics, CaptureEngine& engine)
    : m_session(session), m_analytics(analytics), m_engine(engine), m_canvas(session.canvas()),
      m_controls(session.controls()), m_textEditing(&session.textEditing()) {}

// The handlers capture this object, so it must outlive any use of the table that could still run
// them.
void EditorCommands::addTo(CommandTable& commands) {
    const auto command = [this](void (EditorCommands::*member)()) {
        return [this, member](QObject*) { (this->*member)(); };
    };
    // Builds a handler that turns a check box's new state into a style change. A sender that isn't
    // a check box, or is null, does nothing.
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
    // Cut and select all act only on a text view that has the keyboard; without one they do
    // nothing.
    commands.set(Command::cutText, [this](QObject*) {
        if (InlineTextView* input = m_session.focusedTextView()) input->cut();
    });
    commands.set(Command::selectAllText, [this](QObject*) {
        if (InlineTextView* input = m_session.focusedTextView()) input->selectAll();
    });
    // Names just the one field of the change, so the others keep their defaults.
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
        // Drops the percent sign, which would make the conversion fail: "40%" becomes 40 and then
        // an opacity of 0.4. An empty title stays empty and changes nothing.
        title.chop(1);
        bool ok = false;
        const double percent = title.toDouble(&ok);
        if (ok) styleShape({.opacity = percent / 100});
    });
}

void EditorCommands::selectToolSegment(QObject* sender) {
    if (!sender) return;
    // The picker is set first because applySelectedTool reads the tool from it. A sender without
    // the property yields 0, the picker's first entry.
    m_controls.toolPicker->setCurrentIndex(sender->property("tag").toInt());
    applySelectedTool();
}

void EditorCommands::applySelectedTool() {
    // An index that stands for no tool falls back to select.
    const CanvasTool tool =
        CanvasTool::fromRawValue(m_controls.toolPicker->currentIndex()).value_or(CanvasTool::select);
    // Typing ends while the old tool is still set, before the switch.
    m_textEditing->end(true, true);
    m_canvas->setTool(tool);
    if (tool != CanvasTool::select) m_canvas->select<Arrow>(std::nullopt);
    m_session.refreshEditor();
    m_session.focusCanvas();
}

void EditorCommands::changeArrowColour() {
    // Looked up by the text shown, so the picker's titles must match the raw values of the
    // colours.
    const auto colour = ArrowColour::fromRawValue(m_controls.colourPicker->currentText());
    if (!colour) return;
    if (TextEditorController* editor = m_textEditing->editor()) {
        editor->applyStyle(*colour, std::nullopt);
        // Choosing in the picker may have taken the keyboard, so it goes back to the typing and
        // not to the canvas.
        editor->input()->setFocus(Qt::OtherFocusReason);
        return;
    }
    CanvasView& canvas = *m_canvas;
    const CanvasTool tool = canvas.tool();
    // The first match wins, in the order shape, counter, markup, text, arrow, by selection or by
    // tool. A selected shape therefore takes the colour even while the counter tool is active.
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
    // The index is -1 when nothing is chosen. Otherwise it picks from arrowWidths by position, so
    // the picker must list the widths in the same order.
    if (index < 0 || index >= int(EditorControls::arrowWidths.size())) return;
    const double width = EditorControls::arrowWidths[size_t(index)];
    CanvasView& canvas = *m_canvas;
    const auto markup = canvas.selected<MarkupAnnotation>();
    // Chosen as for the colour, except that markup must be freehand to take a width here.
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
    // The backend can't change while the session is busy. The pop-up must follow the order of
    // allCases, since its index picks the entry.
    if (!m_session.idle()) return;
    const auto& backends = CaptureEngine::Backend::allCases();
    const int index = m_controls.backendPopup->currentIndex();
    if (index < 0 || index >= int(backends.size())) return;
    m_engine.setBackend(backends[size_t(index)]);
}

void EditorCommands::selectBackendMenu(QObject* sender) {
    // Checked here as well as in applyBackend, so that a refused choice doesn't leave the pop-up
    // showing a backend that was never set.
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
    // Focus moves first so that a number still being typed is committed as its field loses the
    // keyboard. Committed later, it could replace the 1 set below.
    m_session.focusCanvas();
    if (const auto& document = m_canvas->document()) document->setNextCounterNumber(1);
    m_canvas->select<CounterAnnotation>(std::nullopt);
    m_canvas->setTool(CanvasTool::counter);
    m_session.refreshEditor();
}

void EditorCommands::crop() {
    // The zoom is fitted again only if a crop was really applied, as the image then has a new
    // size.
    if (CanvasCommands::applyCrop(*m_canvas)) m_session.zoomToFit();
}

void EditorCommands::undoEdit() { editHistory(false); }

void EditorCommands::redoEdit() { editHistory(true); }

void EditorCommands::editHistory(bool redo) {
    // A text view with the keyboard has its own history, so undo and redo step through the typing
    // there and leave the document alone.
    if (InlineTextView* input = m_session.focusedTextView()) {
        redo ? input->redo() : input->undo();
        m_session.refresh().inspector();
        return;
    }
    stepHistory(redo);
}

void EditorCommands::stepHistory(bool redo) {
    const auto document = m_canvas->document();
    if (!document) return;
    // A drag or pinch under way refers to the image as it is now, so both are dropped before the
    // step changes it.
    m_canvas->resetInteraction();
    m_controls.scroll->clearPinchAnchor();
    // Read before the step for the comparison below: an equal size keeps the current zoom, a
    // different one fits the image again.
    const QSizeF size = document->pixelSize();
    redo ? document->redo() : document->undo();
    // Comes after the step, which may have taken away the annotation that was selected.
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
    // When there was no crop to reset, the zoom is left as it was.
    if (document && document->resetCrop()) m_session.zoomToFit();
}

void EditorCommands::deleteArrow() {
    m_textEditing->end(true, true);
    CanvasCommands::deleteSelection(*m_canvas);
}

void EditorCommands::actualSize() {
    const QScreen* screen = m_session.editor() ? m_session.editor()->screen() : nullptr;
    // Maps one image pixel to one device pixel. At a ratio of 2 the zoom is 0.5, so 200 image
    // pixels cover 100 points, which are 200 device pixels. Without a screen the ratio counts as
    // 1.
    zoomAboutCentre(1 / (screen ? screen->devicePixelRatio() : 1.0));
}

// Zooming in multiplies by the same step that zooming out divides by, so one undoes the other
// unless a limit cuts in.
void EditorCommands::zoomIn() { zoomAboutCentre(m_canvas->zoom() * CanvasNavigation::zoomStep); }

void EditorCommands::zoomOut() { zoomAboutCentre(m_canvas->zoom() / CanvasNavigation::zoomStep); }

void EditorCommands::zoomAboutCentre(double zoom) {
    // Cleared before the anchor is requested, so that one left by a pinch doesn't carry over into
    // this zoom.
    m_controls.scroll->clearPinchAnchor();
    const auto anchor = m_controls.scroll->zoomAnchor();
    if (!anchor) return;
    m_controls.scroll->setZoom(zoom, anchor);
}

void EditorCommands::changeMeasurementUnits() {
    // Index 1 is the entry for points, so enabled is true when points are chosen.
    m_analytics.track(AnalyticsEvent::preference,
                      {{AnalyticsField::preference, QStringLiteral("measurement_points")},
                       {AnalyticsField::enabled, m_controls.measurementUnits->currentIndex() == 1}});
    m_session.refreshEditor();
    // The keyboard goes back to the typing or the canvas, as after the other
    // inspector controls, once the key or click that chose has been handled:
    // a Return that confirmed the choice reaches the shortcuts after the
    // pop-up has closed, and would crop with the canvas already focused.
    QMetaObject::invokeMethod(&m_session, &EditorSession::focusEditing, Qt::QueuedConnection);
}

void EditorCommands::zoomSelection() {
    // Typing ends before the bounds are read, so they describe the selection as it stands
    // afterwards.
    m_textEditing->end(true, true);
    const auto document = m_canvas->document();
    const auto bounds = CanvasCommands::selectionBounds(*m_canvas);
    if (!document || !bounds || m_canvas->isDragging()) return;
    // Only the part of the selection on the image counts; if none of it is, the view stays put and
    // nothing is tracked.
    const QRectF visible = bounds->intersected(QRectF(QPointF(0, 0), document->pixelSize()));
    if (visible.width() <= 0 || visible.height() <= 0) return;
    m_analytics.track(AnalyticsEvent::navigation,
                      {{AnalyticsField::source, QStringLiteral("selection_zoom")},
                       {AnalyticsField::synthetic, document->analyticsSource == u"fixture"}});
    CanvasScrollView& scroll = *m_controls.scroll;
    // The smaller of the two ratios below is used so that the whole selection fits. A viewport of
    // 848 by 648 and a selection of 400 by 100 give 800 / 400 = 2 and 600 / 100 = 6, so the zoom
    // is 2. The floor of 1.0 keeps the zoom above zero in a viewport narrower than its margins.
    const QSizeF viewport = scroll.viewport()->size();
    const CanvasZoomAnchor anchor{document->id(), visible.center(), {viewport.width() / 2, viewport.height() / 2}};
    scroll.clearPinchAnchor();
    // The canvas's 24-point margin on each side, as fitting the image uses.
    const double zoom = std::min(std::max(viewport.width() - 48, 1.0) / visible.width(),
                                 std::max(viewport.height() - 48, 1.0) / visible.height());
    scroll.setZoom(zoom, anchor);
    // Uses the zoom and size the canvas has now, since the zoom may differ from the one requested.
    // The origin stays within the scroll range, so a selection near the image's edge may not end
    // up centred.
    const QPointF origin = anchor.scrollOrigin(m_canvas->imageRect(), m_canvas->zoom(), m_canvas->size(), viewport);
    scroll.horizontalScrollBar()->setValue(qRound(origin.x()));
    scroll.verticalScrollBar()->setValue(qRound(origin.y()));
}
