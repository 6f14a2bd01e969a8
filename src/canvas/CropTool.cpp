// The crop tool: drags out the crop selection; arrow keys move it inside the
// image.

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

class CropTool final : public ToolHandler {
public:
    // Arrow serves only as a type argument here: given nothing, select() clears the selection of
    // every kind. The press point becomes the fixed corner for the whole drag.
    void press(CanvasView& canvas, QPointF p, int) const override {
        canvas.select<Arrow>(std::nullopt);
        canvas.drag = CanvasDrag::Crop{p};
        changed(canvas);
    }

    // Expects canvas.drag to be set, as it is dereferenced before its case is tested. A press at
    // (50, 40) with the pointer now at (20, 60) gives a rectangle at (20, 40), 30 wide and 20
    // high.
    std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool, QPointF p) const override {
        const auto* crop = std::get_if<CanvasDrag::Crop>(&*canvas.drag);
        if (!crop) return std::nullopt;
        return DragUpdate::spanned(crop->anchor, p);
    }

    // The selection stays for Crop to apply.
    void release(CanvasView&, bool) const override {}

    bool nudge(CanvasView& canvas, QPointF delta) const override {
        const auto& selection = canvas.selection();
        // With nothing to move, or while a drag is running, the arrow key gets the base handler's
        // treatment.
        if (!selection || canvas.drag || !canvas.document()) return ToolHandler::nudge(canvas, delta);
        canvas.setSelection(
            CanvasGeometry::clampMovedRect(*selection, delta.x(), delta.y(), canvas.document()->pixelSize()));
        changed(canvas);
        return true;
    }
};

} // namespace

const ToolHandler& cropTool() {
    static const CropTool handler;
    return handler;
}
