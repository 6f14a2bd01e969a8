/*
 * Applies restyle, move, delete, crop and cancel requests to a CanvasView by changing its style,
 * selection and tool and by passing edited annotations to its document. The editing commands turn
 * away while a drag is in progress, so a gesture never has its annotation changed underneath it;
 * the commands that cancel accept a drag and end it. A style command first stores the given values
 * for new annotations, then edits the selected annotation and hands it to the document with a name
 * for the edit. Commands finish by notifying the canvas's owner, after the canvas and document
 * have been updated.
 */
#include "canvas/CanvasCommands.h"

#include "canvas/CanvasSelection.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"

namespace {

template <typename T>
void setIfGiven(T& target, const std::optional<T>& value) {
    // Tests whether a value was given, not the value itself: a filled of false is still written,
    // while an empty optional leaves the target as it was.
    if (value) target = *value;
}

QString styled(const QString& kind) { return QStringLiteral("Style ") + kind; }

void changed(CanvasView& canvas) {
    // onChange may be unset, and calling an empty callback would fail.
    if (canvas.onChange) canvas.onChange();
}

} // namespace

namespace CanvasCommands {

void styleSelectedArrow(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> width) {
    if (canvas.drag) return;
    setIfGiven(canvas.style.arrowColour, colour);
    setIfGiven(canvas.style.arrowWidth, width);
    // The edit reaches the document through updateArrow; with no arrow selected, only the style
    // for new arrows changes.
    if (auto arrow = canvas.selected<Arrow>()) {
        setIfGiven(arrow->colour, colour);
        setIfGiven(arrow->width, width);
        canvas.document()->updateArrow(*arrow, QStringLiteral("Style Arrow"));
    }
    changed(canvas);
}

void styleSelectedText(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> fontSize) {
    if (canvas.drag) return;
    setIfGiven(canvas.style.textColour, colour);
    setIfGiven(canvas.style.textSize, fontSize);
    auto text = canvas.selected<TextAnnotation>();
    if (text && canvas.document()) {
        setIfGiven(text->colour, colour);
        setIfGiven(text->fontSize, fontSize);
        canvas.document()->updateText(*text, QStringLiteral("Style Text"));
    }
    // Runs with or without a selected text, since the canvas's style may have changed either way.
    changed(canvas);
}

void styleSelectedMarkup(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> width) {
    if (canvas.drag) return;
    auto markup = canvas.selected<MarkupAnnotation>();
    // The selected markup decides which style is set, and the tool counts only when none is
    // selected. With a freehand stroke selected under the highlight tool, the freehand style
    // changes; with nothing selected and any tool but highlight, it does too.
    const bool highlightFocus =
        markup ? markup->kind == MarkupAnnotation::Kind::highlight : canvas.tool() == CanvasTool::highlight;
    setIfGiven(highlightFocus ? canvas.style.highlightColour : canvas.style.freehandColour, colour);
    // A highlight takes no width: given a colour and a width of 12, a selected highlight gets the
    // colour, and the width reaches neither the style nor the annotation.
    if (!highlightFocus) setIfGiven(canvas.style.freehandWidth, width);
    if (markup) {
        setIfGiven(markup->colour, colour);
        if (markup->kind == MarkupAnnotation::Kind::freehand) setIfGiven(markup->width, width);
        canvas.document()->updateMarkup(*markup, styled(markup->kind.rawValue()));
    }
    changed(canvas);
}

void styleSelectedCounter(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> diameter) {
    if (canvas.drag) return;
    setIfGiven(canvas.style.counterColour, colour);
    setIfGiven(canvas.style.counterDiameter, diameter);
    if (auto counter = canvas.selected<CounterAnnotation>()) {
        setIfGiven(counter->colour, colour);
        setIfGiven(counter->diameter, diameter);
        canvas.document()->updateCounter(*counter, QStringLiteral("Style Counter"));
    }
    changed(canvas);
}

void styleSelectedShape(CanvasView& canvas, const ShapeStyleChange& change) {
    if (canvas.drag) return;
    auto shape = canvas.selected<ShapeAnnotation>();
    // As with markup, a selected shape outranks the tool. If neither yields a kind, focus is
    // empty, which compares unequal to spotlight, so the plain shape style is the one set.
    const auto focus = shape ? std::optional<ShapeAnnotation::Kind>(shape->kind) : canvas.tool().shapeKind();
    const bool spotlightFocus = focus == ShapeAnnotation::Kind::spotlight;
    setIfGiven(spotlightFocus ? canvas.style.spotlightColour : canvas.style.shapeColour, change.colour);
    setIfGiven(spotlightFocus ? canvas.style.spotlightWidth : canvas.style.shapeWidth, change.width);
    setIfGiven(spotlightFocus ? canvas.style.spotlightOpacity : canvas.style.shapeOpacity, change.opacity);
    // Fill, corner radius and border have a single style field each, so they are stored whatever
    // the focus is.
    setIfGiven(canvas.style.shapeFilled, change.filled);
    setIfGiven(canvas.style.spotlightRadius, change.cornerRadius);
    setIfGiven(canvas.style.spotlightBorder, change.border);
    if (shape) {
        setIfGiven(shape->colour, change.colour);
        setIfGiven(shape->width, change.width);
        setIfGiven(shape->filled, change.filled);
        setIfGiven(shape->opacity, change.opacity);
        setIfGiven(shape->cornerRadius, change.cornerRadius);
        setIfGiven(shape->hasBorder, change.border);
        canvas.document()->updateShape(*shape, styled(shape->kind.rawValue()));
    }
    changed(canvas);
}

void deleteSelection(CanvasView& canvas) {
    if (canvas.drag) return;
    // Asks for ids rather than annotations, and the else-if chain deletes at most one item per
    // call. The selection is cleared even when there is no document to delete from.
    if (const auto id = canvas.selectedIDs().shapeID) {
        if (canvas.document()) canvas.document()->deleteShape(*id);
        canvas.select<ShapeAnnotation>(std::nullopt);
    } else if (const auto id = canvas.selectedIDs().counterID) {
        if (canvas.document()) canvas.document()->deleteCounter(*id);
        canvas.select<CounterAnnotation>(std::nullopt);
    } else if (const auto id = canvas.selectedIDs().markupID) {
        if (canvas.document()) canvas.document()->deleteMarkup(*id);
        canvas.select<MarkupAnnotation>(std::nullopt);
    } else if (const auto id = canvas.selectedIDs().textID) {
        if (canvas.document()) canvas.document()->deleteText(*id);
        canvas.select<TextAnnotation>(std::nullopt);
    } else {
        // Leaves without reaching changed() below, because deleteSelectedArrow notifies by itself,
        // and stays silent when no arrow is selected either.
        return deleteSelectedArrow(canvas);
    }
    changed(canvas);
}

void deleteSelectedArrow(CanvasView& canvas) {
    if (canvas.drag || !canvas.selectedIDs().arrowID) return;
    if (canvas.document()) canvas.document()->deleteArrow(*canvas.selectedIDs().arrowID);
    canvas.select<Arrow>(std::nullopt);
    changed(canvas);
}

bool applyCrop(CanvasView& canvas) {
    if (canvas.drag || !canvas.selection() || !canvas.document()) return false;
    // The crop comes before any reset: if the document refuses it, the function returns with the
    // selection still in place and no notification.
    if (!canvas.document()->crop(*canvas.selection())) return false;
    canvas.resetInteraction();
    canvas.select<Arrow>(std::nullopt);
    changed(canvas);
    return true;
}

bool moveSelection(CanvasView& canvas, QPointF delta) {
    const auto& document = canvas.document();
    if (canvas.drag || !document) return false;
    const double dx = delta.x(), dy = delta.y();
    const auto named = [](const QString& kind) { return QStringLiteral("Move ") + kind; };
    // The kinds are tried in the same order as in deleteSelection, with the arrow last. moved()
    // gives the shifted annotation, which replaces the old one in the document. True means
    // something was selected and passed on; the outcome of the update itself is not checked.
    if (const auto shape = canvas.selected<ShapeAnnotation>()) {
        document->updateShape(shape->moved(dx, dy), named(shape->kind.rawValue()));
    } else if (const auto counter = canvas.selected<CounterAnnotation>()) {
        document->updateCounter(counter->moved(dx, dy), QStringLiteral("Move Counter"));
    } else if (const auto markup = canvas.selected<MarkupAnnotation>()) {
        document->updateMarkup(markup->moved(dx, dy), named(markup->kind.rawValue()));
    } else if (const auto text = canvas.selected<TextAnnotation>()) {
        document->updateText(text->moved(dx, dy), QStringLiteral("Move Text"));
    } else if (const auto arrow = canvas.selected<Arrow>()) {
        document->updateArrow(arrow->moved(dx, dy), QStringLiteral("Move Arrow"));
    } else {
        return false;
    }
    changed(canvas);
    return true;
}

// Has no drag check, unlike the editing commands, because it is meant to end a gesture.
void returnToSelectTool(CanvasView& canvas) {
    canvas.resetInteraction();
    canvas.setTool(CanvasTool::select);
    canvas.select<Arrow>(std::nullopt);
    changed(canvas);
}

void handleEscape(CanvasView& canvas) {
    // All four conditions must hold before onEscape is called. With the arrow tool active and
    // nothing drawn, Escape therefore goes back to the select tool and onEscape is not called for
    // that press.
    if (canvas.tool() == CanvasTool::select && !canvas.drag && !canvas.selection() && canvas.selectedIDs().isEmpty()) {
        if (canvas.onEscape) canvas.onEscape();
        return;
    }
    returnToSelectTool(canvas);
}

void cancelInteraction(CanvasView& canvas) {
    canvas.resetInteraction();
    changed(canvas);
}

std::optional<TextAnnotation> annotationAt(const CanvasView& canvas, QPointF imagePoint) {
    // Without a document there are no annotations to search, so the answer is empty.
    if (!canvas.document()) return std::nullopt;
    return textAt(canvas.document()->annotations(), imagePoint, canvas.zoom());
}

std::optional<QRectF> selectionBounds(const CanvasView& canvas) {
    // The leading :: picks the free function outside this namespace, not this one of the same
    // name.
    return ::selectionBounds(canvas.selection(), canvas.pending(),
                             canvas.selectedIDs().items(canvas.document().get(), canvas.editingText()));
}

} // namespace CanvasCommands
