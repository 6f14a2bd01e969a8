/*
 * Looks up the annotations the selection's identities stand for, tests which text lies under a
 * point and measures the selected item. The per-kind lookups share one scan of the document and
 * hand out copies, so a caller can't edit the document through them. items and dropStale both
 * build on those lookups, which is why an open text draft counts as found in both. textAt and
 * selectionBounds are free functions: they read just their arguments and work in image pixels.
 */
#include "canvas/CanvasSelection.h"

#include "canvas/CanvasGeometry.h"
#include "document/CaptureDocument.h"

#include <algorithm>
#include <cmath>

namespace {

// Matches on kind as well as identity: an annotation with the right id but another payload type is
// passed over. The scan is linear and stops at the first match.
template <typename T>
std::optional<T> findByID(const CaptureDocument* document, const std::optional<QUuid>& id) {
    if (!document || !id) return std::nullopt;
    for (const Annotation& annotation : document->annotations()) {
        const auto* value = std::get_if<T>(&annotation.payload);
        if (value && value->id == *id) return *value;
    }
    return std::nullopt;
}

template <typename T>
void dropIfGone(std::optional<QUuid>& id, const std::optional<T>& found) {
    if (!found) id.reset();
}

// Rounds outwards, so the result covers all of rect. With left 10.4 and right 15.6 it gives left
// 10 and width 16 - 10 = 6; rounding the width of 5.2 by itself could miss the right edge.
QRectF integral(const QRectF& rect) {
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return {left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top};
}

// The two head points are measured too, as they can lie outside the box spanned by start and end.
QRectF arrowBounds(const Arrow& arrow) {
    const auto [first, second] = arrow.headPoints();
    const QPointF points[] = {arrow.start, arrow.end, first, second};
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The points lie on the stroke's centre line, so half the width is added on each side: 2.5 for
    // a width of 5.
    const double half = arrow.width / 2;
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-half, -half, half, half);
}

// Only a line is widened by half its stroke; the other kinds return bounds() unchanged.
QRectF shapeBounds(const ShapeAnnotation& shape) {
    if (shape.kind != ShapeAnnotation::Kind::line) return shape.bounds();
    const double half = shape.width / 2;
    return shape.bounds().adjusted(-half, -half, half, half);
}

// Whether an arrow, markup or counter is hit at point.
bool coversAbove(const Annotation::Payload& payload, QPointF point, double tolerance) {
    if (const auto* arrow = std::get_if<Arrow>(&payload)) return arrow->hitTest(point, tolerance);
    if (const auto* markup = std::get_if<MarkupAnnotation>(&payload)) return markup->hitTest(point, tolerance);
    if (const auto* counter = std::get_if<CounterAnnotation>(&payload)) return counter->hitTest(point, tolerance);
    return false;
}

// Returns a reference to one of its arguments, so both must outlive the result. A temporary passed
// here would leave it dangling.
template <typename T>
const std::optional<T>& either(const std::optional<T>& pending, const std::optional<T>& selected) {
    return pending ? pending : selected;
}

} // namespace

bool CanvasSelection::isEmpty() const { return !arrowID && !textID && !markupID && !counterID && !shapeID; }

std::optional<Arrow> CanvasSelection::arrow(const CaptureDocument* document) const {
    return findByID<Arrow>(document, arrowID);
}

// An open draft wins without a look at textID or the document, so this can return a text even when
// both are missing.
std::optional<TextAnnotation> CanvasSelection::text(const CaptureDocument* document,
                                                    const std::optional<TextAnnotation>& editingText) const {
    if (editingText) return editingText;
    return findByID<TextAnnotation>(document, textID);
}

std::optional<MarkupAnnotation> CanvasSelection::markup(const CaptureDocument* document) const {
    return findByID<MarkupAnnotation>(document, markupID);
}

std::optional<CounterAnnotation> CanvasSelection::counter(const CaptureDocument* document) const {
    return findByID<CounterAnnotation>(document, counterID);
}

std::optional<ShapeAnnotation> CanvasSelection::shape(const CaptureDocument* document) const {
    return findByID<ShapeAnnotation>(document, shapeID);
}

CanvasItems CanvasSelection::items(const CaptureDocument* document,
                                   const std::optional<TextAnnotation>& editingText) const {
    return {arrow(document), text(document, editingText), markup(document), counter(document), shape(document)};
}

// While a draft is open textID is kept, even if the document holds no such text, because text()
// then returns the draft.
void CanvasSelection::dropStale(const CaptureDocument* document, const std::optional<TextAnnotation>& editingText) {
    dropIfGone(arrowID, arrow(document));
    dropIfGone(textID, text(document, editingText));
    dropIfGone(markupID, markup(document));
    dropIfGone(counterID, counter(document));
    dropIfGone(shapeID, shape(document));
}

std::optional<TextAnnotation> textAt(const QList<Annotation>& annotations, QPointF point, double zoom) {
    // Dividing by the zoom keeps the reach constant on screen: 6 view points are 3 image pixels at
    // zoom 2 and 12 at zoom 0.5. The zoom must not be zero.
    const double tolerance = CanvasGeometry::hitTolerance / zoom;
    // Runs from last to first because later annotations lie on top, so the first hit decides.
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        const Annotation::Payload& payload = it->payload;
        if (const auto* text = std::get_if<TextAnnotation>(&payload)) {
            if (text->frame().contains(point)) return *text;
        } else if (const auto* shape = std::get_if<ShapeAnnotation>(&payload)) {
            // A spotlight never blocks the text beneath it; any other shape that is hit ends the
            // search with nothing.
            if (shape->kind != ShapeAnnotation::Kind::spotlight && shape->hitTest(point, tolerance))
                return std::nullopt;
        } else if (coversAbove(payload, point, tolerance)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Kind is settled before pending or selected: a selected shape is returned even while an arrow is
// pending. Within one kind the pending item wins, so the bounds follow a drag.
std::optional<QRectF> selectionBounds(const std::optional<QRectF>& cropSelection, const CanvasItems& pending,
                                      const CanvasItems& selected) {
    if (cropSelection) return integral(*cropSelection);
    if (const auto& shape = either(pending.shape, selected.shape)) return shapeBounds(*shape);
    if (const auto& counter = either(pending.counter, selected.counter)) return counter->bounds();
    if (const auto& text = either(pending.text, selected.text)) return text->frame();
    if (const auto& markup = either(pending.markup, selected.markup)) return markup->bounds();
    if (const auto& arrow = either(pending.arrow, selected.arrow)) return arrowBounds(*arrow);
    return std::nullopt;
}
