#pragma once

#include <QPainterPath>
#include <QPointF>

// Whether point lies inside the outline of path stroked at width with round
// caps and joins: the geometric hit area of a drawn line or curve.
bool strokeOutlineContains(const QPainterPath& path, double width, QPointF point);
