/*
 * Builds the small values the canvas tests draw and edit: a document filled with one colour, and
 * annotations ready to be added to one. Each factory supplies the constructor arguments its
 * callers don't choose, including a colour no other annotation factory here uses, so the kinds
 * stay distinct when drawn together.
 */
#include "CanvasTestDocuments.h"

#include "TestSupport.h"

namespace CanvasTestDocuments {

std::shared_ptr<CaptureDocument> blank(int width, int height, const QColor& colour) {
    return std::make_shared<CaptureDocument>(TestSupport::solidImage(width, height, colour));
}

Arrow arrow(QPointF start, QPointF end, double width) { return Arrow(start, end, ArrowColour::red, width); }

// The id is random, so two calls with equal arguments give boxes with different ids; keep the
// returned value to find the box again.
TextAnnotation text(QPointF position, const QString& characters, double fontSize, double width) {
    return TextAnnotation(QUuid::createUuid(), position, characters, fontSize, ArrowColour::blue, width);
}

ShapeAnnotation shape(ShapeAnnotation::Kind kind, QPointF start, QPointF end, double width) {
    return ShapeAnnotation(QUuid::createUuid(), kind, start, end, ArrowColour::green, width, false, 1, 0, false);
}

// Fixes the line width at 5 and passes the opacity where shape() passes 1.
ShapeAnnotation spotlight(QPointF start, QPointF end, double opacity) {
    return ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::spotlight, start, end, ArrowColour::white, 5,
                           false, opacity, 0, false);
}

CounterAnnotation counter(QPointF centre, int number, double diameter) {
    return CounterAnnotation(QUuid::createUuid(), centre, number, diameter, ArrowColour::purple);
}

MarkupAnnotation highlight(QPointF first, QPointF last) {
    return MarkupAnnotation(MarkupAnnotation::Kind::highlight, {first, last}, ArrowColour::yellow);
}

MarkupAnnotation freehand(QList<QPointF> points, double width) {
    return MarkupAnnotation(MarkupAnnotation::Kind::freehand, std::move(points), ArrowColour::orange, width);
}

} // namespace CanvasTestDocuments
