/*
 * Answers a hit test by building the stroke as a shape of its own and testing the point against
 * that.
 */
#include "document/StrokeOutline.h"

#include <QPainterPathStroker>

bool strokeOutlineContains(const QPainterPath& path, double width, QPointF point) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(1);
    QPainterPath outline = stroker.createStroke(path);
    // Places where the stroke overlaps itself must count as inside, not as holes.
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(point);
}
