#pragma once

#include "document/ArrowColour.h"
#include "document/TextResizeHandle.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>

class QPainter;

// A highlight (a translucent box laid over the image like a highlighter pen)
// or a freehand pen stroke, in image pixels (origin top left, y down).
struct MarkupAnnotation {
    class Kind {
    public:
        enum Case { highlight, freehand };

        constexpr Kind(Case value) : m_value(value) {}
        constexpr operator Case() const { return m_value; }

        static const std::array<Kind, 2>& allCases();
        static std::optional<Kind> fromRawValue(QStringView rawValue);

        QString rawValue() const;

    private:
        Case m_value;
    };

    static constexpr qsizetype maxPoints = 8192;

    MarkupAnnotation(Kind kind, QList<QPointF> points, ArrowColour colour, double width = 5,
                     QUuid id = QUuid::createUuid());

    QUuid id;
    Kind kind;
    // A highlight: two opposite corners of its box. A freehand: the sampled
    // pointer positions in drawing order.
    QList<QPointF> points;
    ArrowColour colour;
    // The freehand line's width; a highlight's is only checked for validity.
    double width;

    bool isValid() const;
    QRectF bounds() const;
    // The freehand curve: quadratic pieces through the midpoints of the
    // samples, bending at the samples, with both ends exact.
    QPainterPath path() const;
    // A highlight is hit anywhere in its box, a freehand near its curve.
    bool hitTest(QPointF point, double tolerance) const;
    MarkupAnnotation moved(double dx, double dy) const;
    // A highlight with the handle's edges dragged to point; the opposite edges
    // stay, and the box never flips or gets narrower or lower than 2 pixels.
    // A freehand comes back unchanged.
    MarkupAnnotation resized(TextResizeHandle handle, QPointF point) const;
    // Multiplies a highlight over the image; strokes a freehand. The
    // painter's state is left as it was.
    void draw(QPainter& painter) const;
    // Draws what draw() draws inside area (image pixels), pixel for pixel,
    // stroking only the pieces of a freehand curve that reach it, so a small
    // part of a long stroke is repainted quickly. Outside area it may draw
    // less.
    void draw(QPainter& painter, const QRectF& area) const;
    // Where the drawing changes when points were appended to the first kept
    // ones of a freehand: the pieces of the curve that bent at its old last
    // points, and the new ones, with their strokes. A highlight's bounds.
    QRectF appendedBounds(qsizetype kept) const;

    // Exact comparison of every field and every point, in order.
    friend bool operator==(const MarkupAnnotation& a, const MarkupAnnotation& b);
};
