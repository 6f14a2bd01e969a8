/*
 * Supplies the behaviour that tools inherit unless they override it, and the table that maps a
 * tool to its handler. Handlers pass data through the canvas: a press stores a drag in
 * canvas.drag, drag computes a preview from it, and release commits it to the document. The
 * default drag and release dereference canvas.drag unchecked, so they may be called only while a
 * drag is set.
 */
#include "canvas/ToolHandler.h"

#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "canvas/DragCommit.h"
#include "canvas/DragStart.h"
#include "document/CaptureDocument.h"

#include <array>
#include <type_traits>

std::optional<DragUpdate::Preview> ToolHandler::drag(const CanvasView& canvas, bool shift, QPointF p) const {
    return DragUpdate::preview(*canvas.drag, shift, p);
}

void ToolHandler::release(CanvasView& canvas, bool moved) const {
    // A handle or end point follows the pointer; a click on one without
    // movement would otherwise move it to the click by up to the grab radius.
    if (DragCommit::followsPointer(*canvas.drag) && !moved) return;
    // Drags that do not follow the pointer get here even without movement.
    DragCommit::commit(*canvas.drag, canvas.pending(), *canvas.document());
}

std::optional<TextResizeHandle> ToolHandler::handleAt(const CanvasView&, QPointF) const { return std::nullopt; }

QCursor ToolHandler::cursor(const CanvasView&) const { return Qt::ArrowCursor; }

bool ToolHandler::nudge(CanvasView& canvas, QPointF delta) const {
    return CanvasCommands::moveSelection(canvas, delta);
}

void ToolHandler::changed(CanvasView& canvas) {
    if (canvas.onChange) canvas.onChange();
}

bool ToolHandler::grabHandle(CanvasView& canvas, CanvasTool tool, QPointF p) {
    // The selected IDs are first resolved to items, with the text being edited passed along, and
    // the handle is looked for on those.
    auto handle = DragStart::handleAt(tool, canvas.selectedIDs().items(canvas.document().get(), canvas.editingText()),
                                      p, canvas.zoom());
    if (!handle) return false;
    // Stored before changed, so that onChange already sees the new drag.
    canvas.drag = std::move(handle);
    changed(canvas);
    return true;
}

// Each tool's handler, defined in the tool's own file.
const ToolHandler& selectTool();
const ToolHandler& arrowTool();
const ToolHandler& cropTool();
const ToolHandler& textTool();
const ToolHandler& markupTool(MarkupAnnotation::Kind kind);
const ToolHandler& counterTool();
const ToolHandler& shapeTool(ShapeAnnotation::Kind kind);
const ToolHandler& sampleTool();

// The table is built on the first call and keeps addresses, so each tool function must return an
// object that lives until the program ends, as a function's static does.
const ToolHandler& toolHandler(CanvasTool tool) {
    // One row per tool, in the order of their raw values.
    static const std::array<const ToolHandler*, 12> table = {
        &selectTool(),
        &arrowTool(),
        &cropTool(),
        &textTool(),
        &markupTool(MarkupAnnotation::Kind::highlight),
        &markupTool(MarkupAnnotation::Kind::freehand),
        &counterTool(),
        &shapeTool(ShapeAnnotation::Kind::spotlight),
        &shapeTool(ShapeAnnotation::Kind::rectangle),
        &shapeTool(ShapeAnnotation::Kind::oval),
        &shapeTool(ShapeAnnotation::Kind::line),
        &sampleTool(),
    };
    // Checks the number of rows, not their order: a tool added without a row stops the build,
    // while two swapped rows would compile, so the order has to be kept by hand.
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(CanvasTool::allCases())>> ==
                  std::tuple_size_v<decltype(table)>);
    // The index is not checked; raw values must run from 0, the select tool, to 11, the sampling
    // tool.
    return *table[tool.rawValue()];
}
