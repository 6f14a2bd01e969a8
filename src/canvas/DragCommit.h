#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasItems.h"

#include <optional>

class CaptureDocument;

// The end of a drag: its previews become one named edit of the document, so
// one gesture is one undo step however many pointer events it took.
namespace DragCommit {

// Hands the previews to the document, arrow first, then text, markup,
// counter and shape, each under the drag's edit name. Answers the new
// arrow, markup or shape the document accepted, which the canvas then
// selects; a placed counter is never selected. The document decides: a
// refused edit changes nothing and is not reported.
std::optional<Annotation> commit(const CanvasDrag::Any& drag, const CanvasItems& previews, CaptureDocument& document);

// Whether the drag sets a handle, edge or end to the pointer, which a click
// without movement must not do.
bool followsPointer(const CanvasDrag::Any& drag);

} // namespace DragCommit
