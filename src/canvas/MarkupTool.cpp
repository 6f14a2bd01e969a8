// The highlight and freehand tools: a highlight is dragged out as a band from
// the press to the pointer, a freehand stroke follows the pointer.

#include "canvas/CanvasView.h"
#include "canvas/DrawingGesture.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

class MarkupTool final : public ToolHandler {
public:
    explicit MarkupTool(MarkupAnnotation::Kind kind) : m_kind(kind) {}

    // A highlight starts as [p, p], a freehand stroke as [p].
    void press(CanvasView& canvas, QPointF p, int) const override {
        const bool highlight = m_kind == MarkupAnnotation::Kind::highlight;
        const CanvasStyle& style = canvas.style;
        DrawingGesture::begin(canvas,
                              MarkupAnnotation(m_kind, highlight ? QList<QPointF>{p, p} : QList<QPointF>{p},
                                               highlight ? style.highlightColour : style.freehandColour,
                                               style.freehandWidth, QUuid::createUuid()),
                              CanvasDrag::DrawMarkup{});
        changed(canvas);
    }

    // Nothing when a freehand point is dropped or the stroke is gone.
    std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool, QPointF p) const override {
        return DrawingGesture::preview<MarkupAnnotation>(canvas, [p](MarkupAnnotation& markup) {
            if (markup.kind == MarkupAnnotation::Kind::highlight) {
                markup.points = {markup.points.value(0, p), p};
                return true;
            }
            if (!DragUpdate::keepsFreehandPoint(markup.points, p)) return false;
            markup.points.append(p);
            return true;
        });
    }

    // The new markup is selected once the document takes it.
    void release(CanvasView& canvas, bool) const override {
        DrawingGesture::commit(canvas, &CaptureDocument::addMarkup);
    }

private:
    MarkupAnnotation::Kind m_kind;
};

} // namespace

const ToolHandler& markupTool(MarkupAnnotation::Kind kind) {
    static const MarkupTool highlight(MarkupAnnotation::Kind::highlight);
    static const MarkupTool freehand(MarkupAnnotation::Kind::freehand);
    return kind == MarkupAnnotation::Kind::highlight ? highlight : freehand;
}
