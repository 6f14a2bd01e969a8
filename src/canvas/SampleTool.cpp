// The colour sampling tool: a press hands its point to the colour tool.

#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"

namespace {

class SampleTool final : public ToolHandler {
public:
    void press(CanvasView& canvas, QPointF p, int) const override {
        canvas.select<Arrow>(std::nullopt);
        if (canvas.onSample) canvas.onSample(p);
    }

    QCursor cursor(const CanvasView& canvas) const override { return canvas.eyedropperCursor; }
};

} // namespace

const ToolHandler& sampleTool() {
    static const SampleTool handler;
    return handler;
}
