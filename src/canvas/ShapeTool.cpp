// The spotlight, rectangle, oval and line tools: drag out a shape from the
// press to the pointer; Shift squares a box and snaps a line to 45 degrees.

#include "canvas/CanvasView.h"
#include "canvas/DrawingGesture.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

class ShapeTool final : public ToolHandler {
public:
    explicit ShapeTool(ShapeAnnotation::Kind kind) : m_kind(kind) {}

    // A spotlight takes the identity of the one the document has, so that
    // its commit replaces it.
    void press(CanvasView& canvas, QPointF p, int) const override {
        const bool spotlight = m_kind == ShapeAnnotation::Kind::spotlight;
        const auto existing = canvas.document()->spotlight();
        const QUuid id = spotlight && existing ? existing->id : QUuid::createUuid();
        const CanvasStyle& style = canvas.style;
        DrawingGesture::begin(canvas,
                              ShapeAnnotation(id, m_kind, p, p, spotlight ? style.spotlightColour : style.shapeColour,
                                              spotlight ? style.spotlightWidth : style.shapeWidth, style.shapeFilled,
                                              spotlight ? style.spotlightOpacity : style.shapeOpacity,
                                              style.spotlightRadius, style.spotlightBorder),
                              CanvasDrag::DrawShape{});
        changed(canvas);
    }

    std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool shift, QPointF p) const override {
        return DrawingGesture::preview<ShapeAnnotation>(canvas, [shift, p](ShapeAnnotation& shape) {
            shape.end =
                shift ? ShapeAnnotation::constrainedEnd(shape.kind == ShapeAnnotation::Kind::line, shape.start, p) : p;
            return true;
        });
    }

    // The new shape is selected once the document takes it.
    void release(CanvasView& canvas, bool) const override {
        DrawingGesture::commit(canvas, &CaptureDocument::addShape);
    }

private:
    ShapeAnnotation::Kind m_kind;
};

} // namespace

const ToolHandler& shapeTool(ShapeAnnotation::Kind kind) {
    static const ShapeTool spotlight(ShapeAnnotation::Kind::spotlight);
    static const ShapeTool rectangle(ShapeAnnotation::Kind::rectangle);
    static const ShapeTool oval(ShapeAnnotation::Kind::oval);
    static const ShapeTool line(ShapeAnnotation::Kind::line);
    switch (kind) {
    case ShapeAnnotation::Kind::spotlight:
        return spotlight;
    case ShapeAnnotation::Kind::rectangle:
        return rectangle;
    case ShapeAnnotation::Kind::oval:
        return oval;
    case ShapeAnnotation::Kind::line:
        break;
    }
    return line;
}
