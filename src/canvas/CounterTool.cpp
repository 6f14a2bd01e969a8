// The counter tool: places the document's next numbered counter where the
// pointer is released.

#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

namespace {

class CounterTool final : public ToolHandler {
public:
    // Beeps when the document has no number left.
    void press(CanvasView& canvas, QPointF p, int) const override {
        canvas.select<CounterAnnotation>(std::nullopt);
        if (const auto number = canvas.document()->nextCounterNumber()) {
            const CanvasStyle& style = canvas.style;
            canvas.setPending<CounterAnnotation>(
                CounterAnnotation(QUuid::createUuid(), p, *number, style.counterDiameter, style.counterColour));
            canvas.drag = CanvasDrag::PlaceCounter{};
        } else if (canvas.beep) {
            canvas.beep();
        }
        changed(canvas);
    }

    std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool, QPointF p) const override {
        if (!canvas.pending().counter) return std::nullopt;
        CounterAnnotation counter = *canvas.pending().counter;
        counter.centre = p;
        return counter;
    }

    // The number is the document's at the release, so a placement uses up
    // no number until it lands. A placed counter is not selected.
    void release(CanvasView& canvas, bool) const override {
        CaptureDocument& document = *canvas.document();
        if (!canvas.pending().counter || !document.nextCounterNumber()) return;
        CounterAnnotation placed = *canvas.pending().counter;
        placed.number = *document.nextCounterNumber();
        document.addCounter(placed);
    }
};

} // namespace

const ToolHandler& counterTool() {
    static const CounterTool handler;
    return handler;
}
