#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasItems.h"

class CaptureDocument;

// The end of a drag that changes an annotation already in the document: its
// previews become one named edit, so one gesture is one undo step however
// many pointer events it took.
namespace DragCommit {

// Hands the previews to the document, arrow first, then text, markup,
// counter and shape, each under the drag's edit name ("Move Arrow",
// "Resize Oval"). The document decides: a refused edit changes nothing and
// is not reported. The drawing tools' drags commit nothing here.
void commit(const CanvasDrag::Any& drag, const CanvasItems& previews, CaptureDocument& document);

// Whether the drag sets a handle, edge or end to the pointer, which a click
// without movement must not do.
bool followsPointer(const CanvasDrag::Any& drag);

} // namespace DragCommit
