// The select tool: grabs the selected item's handles and ends, moves the
// annotation under the pointer, and opens a text on a double click.

#include "base/Overloads.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasView.h"
#include "canvas/DragStart.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

// Selects the annotation a move grabbed.
void selectGrabbed(CanvasView& canvas, const CanvasDrag::Any& grabbed) {
    // A drag that is not a move matches the generic lambda and leaves the selection alone.
    std::visit(Overloads{
                   [&](const CanvasDrag::Move& d) { canvas.select<Arrow>(d.arrow); },
                   [&](const CanvasDrag::MoveText& d) { canvas.select<TextAnnotation>(d.text); },
                   [&](const CanvasDrag::MoveMarkup& d) { canvas.select<MarkupAnnotation>(d.markup); },
                   [&](const CanvasDrag::MoveCounter& d) { canvas.select<CounterAnnotation>(d.counter); },
                   [&](const CanvasDrag::MoveShape& d) { canvas.select<ShapeAnnotation>(d.shape); },
                   [](const auto&) {},
               },
               grabbed);
}

class SelectTool final : public ToolHandler {
public:
    void press(CanvasView& canvas, QPointF p, int clickCount) const override {
        // A double click that hits no text carries on as an ordinary press.
        if (clickCount == 2) {
            if (const auto text = textAt(canvas.document()->annotations(), p, canvas.zoom())) {
                canvas.select(text);
                if (canvas.onEditText) canvas.onEditText(*text, false);
                return;
            }
        }
        // Handles of the selected items win over whatever lies under the pointer. grabHandle has
        // then set the drag and called changed itself, so nothing is left to do here.
        if (grabHandle(canvas, CanvasTool::select, p)) return;
        // Assigned even when no arrow end is hit, which clears any earlier drag before the test
        // below.
        canvas.drag = DragStart::arrowEndAt(canvas.selected<Arrow>(), p, canvas.zoom());
        if (!canvas.drag) {
            // Read before select runs, since that call changes the selection; moveAt still needs
            // to know which shape was selected when the press came.
            const std::optional<QUuid> selectedShape = canvas.selectedIDs().shapeID;
            canvas.select<Arrow>(std::nullopt);
            canvas.drag = DragStart::moveAt(canvas.document()->annotations(), p, canvas.zoom(), selectedShape);
            // A press on empty canvas leaves no drag and nothing newly selected.
            if (canvas.drag) selectGrabbed(canvas, *canvas.drag);
        }
        changed(canvas);
    }

    std::optional<TextResizeHandle> handleAt(const CanvasView& canvas, QPointF p) const override {
        const CanvasTool tool = CanvasTool::select;
        const double zoom = canvas.zoom();
        // The list is built in full before the loop starts, so all four lookups run each time. The
        // order decides overlaps: text, then markup, counter and shape.
        for (const auto& handle : {CanvasGeometry::textHandle(tool, canvas.selected<TextAnnotation>(), p, zoom),
                                   CanvasGeometry::markupHandle(tool, canvas.selected<MarkupAnnotation>(), p, zoom),
                                   CanvasGeometry::counterHandle(tool, canvas.selected<CounterAnnotation>(), p, zoom),
                                   CanvasGeometry::shapeHandle(tool, canvas.selected<ShapeAnnotation>(), p, zoom)}) {
            if (handle) return handle;
        }
        return std::nullopt;
    }
};

} // namespace

const ToolHandler& selectTool() {
    // One instance can serve every canvas, because the handler has no fields: selection and drag
    // live in the canvas passed to each call.
    static const SelectTool handler;
    return handler;
}
