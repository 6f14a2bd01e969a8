#pragma once

#include "document/ArrowColour.h"

#include <QPointF>
#include <QUuid>

#include <utility>

class QPainter;

// An arrow annotation in image pixels (origin top left, y down): a straight
// shaft from start to end with an open two-stroke head at end.
struct Arrow {
    Arrow(QPointF start, QPointF end, ArrowColour colour = ArrowColour::red, double width = 5,
          QUuid id = QUuid::createUuid());

    QUuid id;
    QPointF start;
    QPointF end;
    ArrowColour colour;
    double width;

    bool isValid() const;
    Arrow moved(double dx, double dy) const;
    // The outer ends of the two head strokes, first and second wing.
    std::pair<QPointF, QPointF> headPoints() const;
    // Whether point lies within tolerance + width / 2 of the shaft or a head stroke.
    bool hitTest(QPointF point, double tolerance) const;
    // Strokes the arrow; the painter's state is left as it was.
    void draw(QPainter& painter) const;

    // Exact comparison of every field (QPointF's own == is fuzzy).
    friend bool operator==(const Arrow& a, const Arrow& b);
};
