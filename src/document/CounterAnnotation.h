#pragma once

#include "document/ArrowColour.h"
#include "document/TextFrame.h"
#include "document/TextResizeHandle.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QUuid>

class QPainter;

// A numbered disc marking a step, in image pixels (origin top left, y down).
struct CounterAnnotation {
    CounterAnnotation(QUuid id, QPointF centre, int number, double diameter, ArrowColour colour);

    QUuid id;
    QPointF centre;
    int number;
    double diameter;
    ArrowColour colour;

    // The number set to fit the disc.
    struct NumberLine {
        double fontSize;
        TextFrame frame;
    };

    bool isValid() const;
    QRectF bounds() const;
    // Whether point lies within tolerance of the disc (a circle, not its square).
    bool hitTest(QPointF point, double tolerance) const;
    CounterAnnotation moved(double dx, double dy) const;
    // Dragging a corner handle to point scales the disc away from the
    // opposite corner, which stays put; edge handles change nothing.
    CounterAnnotation resized(TextResizeHandle handle, QPointF point) const;
    // Whether the digits are black (true) or white, whichever contrasts
    // better with the disc.
    bool usesDarkText() const;
    QColor textColour() const;
    // The digits in the bold system font, shrunk until their ink is at most
    // 0.7 of the diameter wide or four shrinks have been made.
    NumberLine numberLine() const;
    // Fills the disc, rings it and centres the ink of the digits on centre;
    // the painter's state is left as it was.
    void draw(QPainter& painter) const;

    // Exact comparison of every field.
    friend bool operator==(const CounterAnnotation& a, const CounterAnnotation& b);
};
