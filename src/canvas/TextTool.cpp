// The text tool: opens the text under the pointer in the inline editor, else
// places a new one there; resizes the selected text by its handles.

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"

#include <algorithm>

namespace {

// A new, empty text box at p: 320 pixels wide, cut at the image's right
// edge but never below 80, and centred vertically on p without going above
// the image.
TextAnnotation newText(const CanvasStyle& style, QPointF p, double imageWidth) {
    constexpr double preferredWidth = 320;
    constexpr double narrowestWidth = 80;
    const double width = std::max(std::min(imageWidth - p.x(), preferredWidth), narrowestWidth);
    TextAnnotation text(QUuid::createUuid(), p, QString(), style.textSize, style.textColour, width);
    text.position.setY(std::max(p.y() - text.frame().height() / 2, 0.0));
    return text;
}

class TextTool final : public ToolHandler {
public:
    void press(CanvasView& canvas, QPointF p, int) const override {
        if (grabHandle(canvas, CanvasTool::text, p)) return;
        if (const auto text = textAt(canvas.document()->annotations(), p, canvas.zoom())) {
            canvas.select(text);
            if (canvas.onEditText) canvas.onEditText(*text, false);
        } else {
            canvas.select<Arrow>(std::nullopt);
            const TextAnnotation placed = newText(canvas.style, p, canvas.document()->pixelSize().width());
            if (canvas.onEditText) canvas.onEditText(placed, true);
        }
        changed(canvas);
    }

    std::optional<TextResizeHandle> handleAt(const CanvasView& canvas, QPointF p) const override {
        return CanvasGeometry::textHandle(CanvasTool::text, canvas.selected<TextAnnotation>(), p, canvas.zoom());
    }

    QCursor cursor(const CanvasView&) const override { return Qt::IBeamCursor; }
};

} // namespace

const ToolHandler& textTool() {
    static const TextTool handler;
    return handler;
}
