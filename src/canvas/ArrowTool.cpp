// The arrow tool: drags out a new arrow from the press to the pointer.

#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

class ArrowTool final : public ToolHandler {
public:
    void press(CanvasView& canvas, QPointF p, int) const override {
        canvas.select<Arrow>(std::nullopt);
        const CanvasStyle& style = canvas.style;
        canvas.drag = CanvasDrag::Draw{Arrow(p, p, style.arrowColour, style.arrowWidth, QUuid::createUuid())};
        changed(canvas);
    }

    std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool, QPointF p) const override {
        const auto* draw = std::get_if<CanvasDrag::Draw>(&*canvas.drag);
        if (!draw) return std::nullopt;
        Arrow arrow = draw->arrow;
        arrow.end = p;
        return arrow;
    }

    // The new arrow is selected once the document takes it.
    void release(CanvasView& canvas, bool) const override {
        const std::optional<Arrow> arrow = canvas.pending().arrow;
        if (arrow && canvas.document()->addArrow(*arrow)) canvas.select(arrow);
    }
};

} // namespace

const ToolHandler& arrowTool() {
    static const ArrowTool handler;
    return handler;
}
