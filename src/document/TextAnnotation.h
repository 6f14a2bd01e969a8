#pragma once

#include "document/ArrowColour.h"
#include "document/TextLayout.h"
#include "document/TextResizeHandle.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

class QPainter;

// A text box in image pixels (origin top left, y down): plain text in the
// system font, wrapped within the box's width. The box's height is not
// stored; it is the laid-out text's, never less than minimumHeight.
struct TextAnnotation {
    TextAnnotation(QUuid id, QPointF position, QString text, double fontSize, ArrowColour colour, double width = 320);

    QUuid id;
    // Top-left corner of the box.
    QPointF position;
    QString text;
    double fontSize;
    ArrowColour colour;
    // The box's width and the text's wrapping width.
    double width;
    double minimumHeight = 0;

    bool isValid() const;
    // Lays the text out anew.
    TextLayout layout() const;
    // The box: position, width and the layout's height.
    QRectF frame() const;
    TextAnnotation moved(double dx, double dy) const;
    QPointF handlePoint(TextResizeHandle handle) const;
    QRectF handleHitRect(TextResizeHandle handle, double tolerance) const;
    // The box with the handle dragged to point: an edge changes the width or
    // the minimum height with the opposite edge fixed; a corner scales box
    // and type together about the opposite corner.
    TextAnnotation resized(TextResizeHandle handle, QPointF point) const;
    // Draws the text top-aligned in its box; the painter's state is left as it was.
    void draw(QPainter& painter) const;

    // Exact comparison of every field.
    friend bool operator==(const TextAnnotation& a, const TextAnnotation& b);
};
