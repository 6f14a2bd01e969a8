#pragma once

#include "document/ArrowColour.h"
#include "document/TextResizeHandle.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>

class QPainter;

// A rectangle, oval, straight line or spotlight (a rounded box left clear
// while the rest of the image is dimmed), in image pixels (origin top left,
// y down). start and end span the box in any order, or are a line's ends.
struct ShapeAnnotation {
    class Kind {
    public:
        enum Case { rectangle, oval, line, spotlight };

        constexpr Kind(Case value) : m_value(value) {}
        constexpr operator Case() const { return m_value; }

        static const std::array<Kind, 4>& allCases();
        static std::optional<Kind> fromRawValue(QStringView rawValue);

        QString rawValue() const;

    private:
        Case m_value;
    };

    ShapeAnnotation(QUuid id, Kind kind, QPointF start, QPointF end, ArrowColour colour, double width, bool filled,
                    double opacity, double cornerRadius, bool hasBorder);

    QUuid id;
    Kind kind;
    QPointF start;
    QPointF end;
    // Stroke and fill colour; a spotlight's border colour.
    ArrowColour colour;
    // Stroke width; a spotlight's border width.
    double width;
    // Rectangles and ovals only: the inside is filled as well as stroked.
    bool filled;
    // Alpha of the whole shape; for a spotlight, of the dimming outside it.
    double opacity;
    // Spotlight only.
    double cornerRadius;
    // Spotlight only: its outline is stroked.
    bool hasBorder;

    QRectF bounds() const;
    bool isValid() const;
    // The outline: the box, the ellipse in it, the line, or the spotlight's
    // box with corners of cornerRadius, kept within half the shorter side.
    QPainterPath path() const;
    // A spotlight or a filled shape is hit anywhere inside; anything else
    // only within tolerance of its stroke.
    bool hitTest(QPointF point, double tolerance) const;
    ShapeAnnotation moved(double dx, double dy) const;
    // The box with the handle dragged to point: freely (the dragged edges
    // follow, never within 2 pixels of the opposite ones), or proportionally
    // (the aspect ratio kept, the opposite corner or edge fixed). A line
    // comes back unchanged.
    ShapeAnnotation resized(TextResizeHandle handle, bool proportional, QPointF point) const;
    // Where the moving end goes while Shift is held: a line keeps its length
    // and snaps to a multiple of 45 degrees; a box becomes a square in the
    // pointer's quadrant.
    static QPointF constrainedEnd(bool isLine, QPointF anchor, QPointF point);
    // Draws the shape; a spotlight draws only its border, if it has one. The
    // painter's state is left as it was.
    void draw(QPainter& painter) const;
    // A valid spotlight darkens everything in rect outside itself, where the
    // image has coverage, keeping the image's alpha; any other shape draws
    // nothing. The painter's state is left as it was.
    void drawSpotlightDimming(QPainter& painter, const QRectF& rect) const;

    // Exact comparison of every field.
    friend bool operator==(const ShapeAnnotation& a, const ShapeAnnotation& b);
};

size_t qHash(ShapeAnnotation::Kind kind, size_t seed = 0);
