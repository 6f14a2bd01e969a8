/*
 * Pairs the kind of drag with the kind of preview to choose the document's update call and the
 * name of the edit. followsPointer() sorts the same drags by whether a mere click could alter the
 * annotation.
 */
#include "canvas/DragCommit.h"

#include "document/CaptureDocument.h"

namespace DragCommit {

namespace {

template <typename Case>
bool is(const CanvasDrag::Any& drag) {
    return std::holds_alternative<Case>(drag);
}

QString named(const char* verb, const QString& kind) { return QLatin1String(verb) + QLatin1Char(' ') + kind; }

} // namespace

void commit(const CanvasDrag::Any& drag, const CanvasItems& previews, CaptureDocument& document) {
    using namespace CanvasDrag;
    // An arrow preview under any other drag is passed over, so an arrow still being drawn is not
    // taken for an edit of a stored one.
    if (const auto& arrow = previews.arrow) {
        if (is<Endpoint>(drag)) {
            document.updateArrow(*arrow, QStringLiteral("Resize Arrow"));
        } else if (is<Move>(drag)) {
            document.updateArrow(*arrow, QStringLiteral("Move Arrow"));
        }
    }
    // The text branch has no second test: every drag other than ResizeText is named a move.
    if (const auto& text = previews.text) {
        document.updateText(*text, is<ResizeText>(drag) ? QStringLiteral("Resize Text") : QStringLiteral("Move Text"));
    }
    if (const auto& markup = previews.markup) {
        if (is<MoveMarkup>(drag)) {
            document.updateMarkup(*markup, named("Move", markup->kind.rawValue()));
        } else if (is<ResizeMarkup>(drag)) {
            document.updateMarkup(*markup, named("Resize", markup->kind.rawValue()));
        }
    }
    if (const auto& counter = previews.counter) {
        if (is<MoveCounter>(drag)) {
            document.updateCounter(*counter, QStringLiteral("Move Counter"));
        } else if (is<ResizeCounter>(drag)) {
            document.updateCounter(*counter, QStringLiteral("Resize Counter"));
        }
    }
    if (const auto& shape = previews.shape) {
        // Dragging an end of a line counts as a resize, under the same name as dragging a handle
        // of another shape.
        if (is<ResizeShape>(drag) || is<LineEndpoint>(drag)) {
            document.updateShape(*shape, named("Resize", shape->kind.rawValue()));
        } else if (is<MoveShape>(drag)) {
            document.updateShape(*shape, named("Move", shape->kind.rawValue()));
        }
    }
}

// Moves are left out because they apply the offset from the press, which is zero for a click.
// These drags put an edge or end at the pointer itself, so a click slightly off the handle's
// centre would shift it.
bool followsPointer(const CanvasDrag::Any& drag) {
    using namespace CanvasDrag;
    return is<ResizeShape>(drag) || is<LineEndpoint>(drag) || is<Endpoint>(drag) || is<ResizeText>(drag) ||
           is<ResizeCounter>(drag) || is<ResizeMarkup>(drag);
}

} // namespace DragCommit
