/*
 * Models a numbered disc: its limits, hit area, resizing and drawing. The box from bounds, derived
 * from centre and diameter, serves both resizing and painting. To draw, the disc colour decides
 * between black and white text, and numberLine finds a font size at which the digits fit.
 */
#include "document/CounterAnnotation.h"

#include "document/Geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB curve of one channel from 0 to 1, because luminance has to be summed in linear
// light.
double linearised(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

CounterAnnotation::CounterAnnotation(QUuid id, QPointF centre, int number, double diameter, ArrowColour colour)
    : id(id), centre(centre), number(number), diameter(diameter), colour(colour) {}

bool operator==(const CounterAnnotation& a, const CounterAnnotation& b) {
    return a.id == b.id && samePoint(a.centre, b.centre) && a.number == b.number && a.diameter == b.diameter &&
           a.colour == b.colour;
}

bool CounterAnnotation::isValid() const {
    return isFinite(centre) && number >= 1 && number <= 999 && std::isfinite(diameter) && diameter >= 24 &&
           diameter <= 192;
}

QRectF CounterAnnotation::bounds() const {
    return {centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter};
}

bool CounterAnnotation::hitTest(QPointF point, double tolerance) const {
    return distance(point, centre) <= tolerance + diameter / 2;
}

CounterAnnotation CounterAnnotation::moved(double dx, double dy) const {
    CounterAnnotation copy = *this;
    copy.centre += QPointF(dx, dy);
    return copy;
}

// Keeps the handle's anchor corner still and averages the drag in x and y, so the disc stays
// round. With the anchor at (0, 0), dragging the bottom-right corner to (100, 60) gives diameter
// 80 and centre (40, 40). Dragging past the anchor gives a negative size, which is held at 24.
CounterAnnotation CounterAnnotation::resized(TextResizeHandle handle, QPointF point) const {
    if (!handle.isCorner()) return *this;
    const QPointF fixed = handle.anchor(bounds());
    const double ex = handle.movesLeftEdge() ? fixed.x() - point.x() : point.x() - fixed.x();
    const double ey = handle.movesTopEdge() ? fixed.y() - point.y() : point.y() - fixed.y();
    const double d = std::max(std::min((ex + ey) / 2, 192.0), 24.0);
    CounterAnnotation copy = *this;
    copy.diameter = d;
    copy.centre = fixed + QPointF(handle.movesLeftEdge() ? -d / 2 : d / 2, handle.movesTopEdge() ? -d / 2 : d / 2);
    return copy;
}

bool CounterAnnotation::usesDarkText() const {
    const QColor c = colour.color();
    const double luminance =
        0.2126 * linearised(c.redF()) + 0.7152 * linearised(c.greenF()) + 0.0722 * linearised(c.blueF());
    // Pure red comes to 0.2126 and gets black text; pure blue comes to 0.0722 and gets white.
    return luminance > 0.179;
}

QColor CounterAnnotation::textColour() const { return usesDarkText() ? QColor(Qt::black) : QColor(Qt::white); }

CounterAnnotation::NumberLine CounterAnnotation::numberLine() const {
    const QString digits = QString::number(number);
    double size = 0.52 * diameter;
    TextFrame frame(digits, size, std::nullopt, true);
    // The new size aims at 0.68 of the diameter, a little under the 0.7 limit, so a small error in
    // scaling needs no further pass. At diameter 100, digits 90 wide at size 52 go to about 39.3.
    // The loop ends after four tries even if they are still too wide.
    for (int shrinks = 0; shrinks < 4; ++shrinks) {
        const double width = frame.inkBounds().width();
        if (!(width > 0.7 * diameter)) break;
        size *= 0.68 * diameter / width;
        frame = TextFrame(digits, size, std::nullopt, true);
    }
    return {size, std::move(frame)};
}

void CounterAnnotation::draw(QPainter& painter) const {
    if (!isFinite(centre) || !std::isfinite(diameter) || !(diameter > 0)) return;
    const QRectF disc = bounds();
    const double lineWidth = std::max(diameter / 48, 1.0);
    QColor outline = textColour();
    outline.setAlphaF(0.4f);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.ink(painter));
    painter.drawEllipse(disc);
    painter.setPen(QPen(outline, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // Drawn half a line width inside the edge, so the stroke doesn't reach beyond bounds.
    painter.drawEllipse(disc.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2));
    const NumberLine line = numberLine();
    // Centres the visible ink, not the line box, whose room above and below the digits could push
    // them off centre.
    line.frame.draw(painter, centre - line.frame.inkBounds().center(), textColour());
    painter.restore();
}
