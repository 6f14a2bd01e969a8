// The highlight and freehand tools: a highlight is dragged out as a band from
// the press to the pointer, a freehand stroke follows the pointer.

#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

class MarkupTool final : public ToolHandler {
public:
    explicit MarkupTool(MarkupAnnotation::Kind kind) : m_kind(kind) {}

    // A highlight starts as [p, p], a freehand stroke as [p].
    void press(CanvasView& canvas, QPointF p, int) const override {
        canvas.select<MarkupAnnotation>(std::nullopt);
        const bool highlight = m_kind == MarkupAnnotation::Kind::highlight;
        const CanvasStyle& style = canvas.style;
        canvas.setPending<MarkupAnnotation>(MarkupAnnotation(
            m_kind, highlight ? QList<QPointF>{p, p} : QList<QPointF>{p},
            highlight ? style.highlightColour : style.freehandColour, style.freehandWidth, QUuid::createUuid()));
        canvas.drag = CanvasDrag::DrawMarkup{};
        changed(canvas);
    }

    // Nothing when a freehand point is dropped or the stroke is gone.
    std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool, QPointF p) const override {
        if (!canvas.pending().markup) return std::nullopt;
        MarkupAnnotation markup = *canvas.pending().markup;
        if (markup.kind == MarkupAnnotation::Kind::highlight) {
            markup.points = {markup.points.value(0, p), p};
            return markup;
        }
        if (!DragUpdate::keepsFreehandPoint(markup.points, p)) return std::nullopt;
        markup.points.append(p);
        return markup;
    }

    // The new markup is selected once the document takes it.
    void release(CanvasView& canvas, bool) const override {
        const std::optional<MarkupAnnotation> markup = canvas.pending().markup;
        if (markup && canvas.document()->addMarkup(*markup)) canvas.select(markup);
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
