/*
 * Pairs the shown document's id with its revision, or gives nothing when the canvas has no
 * document.
 */
#include "app/editing/DocumentState.h"

#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"

DocumentState documentState(const CanvasView& canvas) {
    const auto& document = canvas.document();
    if (!document) return std::nullopt;
    return std::pair(document->id(), document->revision());
}
