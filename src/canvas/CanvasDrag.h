#pragma once

#include "document/Arrow.h"
#include "document/CounterAnnotation.h"
#include "document/MarkupAnnotation.h"
#include "document/ShapeAnnotation.h"
#include "document/TextAnnotation.h"
#include "document/TextResizeHandle.h"

#include <QPointF>

#include <variant>

// The drag a press started. A move or resize keeps the annotation as it was
// at the press (with the press point or the grabbed handle), and every update
// recomputes the result from it; the drawing cases keep what they make in the
// canvas's pending items.
namespace CanvasDrag {

struct MoveShape {
    ShapeAnnotation shape;
    QPointF press;
};
struct ResizeShape {
    ShapeAnnotation shape;
    TextResizeHandle handle;
};
// start: the line's start point is the one dragged.
struct LineEndpoint {
    ShapeAnnotation line;
    bool start;
};
struct Draw {
    Arrow arrow;
};
struct Move {
    Arrow arrow;
    QPointF press;
};
struct Endpoint {
    Arrow arrow;
    bool start;
};
// anchor: the crop rectangle's fixed corner.
struct Crop {
    QPointF anchor;
};
struct MoveText {
    TextAnnotation text;
    QPointF press;
};
struct ResizeText {
    TextAnnotation text;
    TextResizeHandle handle;
};
struct MoveCounter {
    CounterAnnotation counter;
    QPointF press;
};
struct ResizeCounter {
    CounterAnnotation counter;
    TextResizeHandle handle;
};
struct MoveMarkup {
    MarkupAnnotation markup;
    QPointF press;
};
struct ResizeMarkup {
    MarkupAnnotation markup;
    TextResizeHandle handle;
};
struct DrawShape {};
struct PlaceCounter {};
struct DrawMarkup {};

using Any = std::variant<MoveShape, ResizeShape, LineEndpoint, Draw, Move, Endpoint, Crop, MoveText, ResizeText,
                         MoveCounter, ResizeCounter, MoveMarkup, ResizeMarkup, DrawShape, PlaceCounter, DrawMarkup>;

} // namespace CanvasDrag
