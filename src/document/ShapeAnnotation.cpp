/*
 * Derives a shape's geometry from its two points, and uses the same path for drawing it and for
 * hit testing. Edits return changed copies that keep the id. A spotlight takes two passes: its
 * dimming is painted by one method and its border by draw(), so that a caller can dim for every
 * spotlight before drawing any shape. Construction checks nothing: isValid() judges the values,
 * drawing refuses only non-finite ones, and dimming requires full validity.
 */
#include "document/ShapeAnnotation.h"
#include "document/RawValues.h"

#include "document/Geometry.h"
#include "document/MarkupAnnotation.h"
#include "document/StrokeOutline.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Indexed by the case's number, so the order must follow the enumeration. fromRawValue() matches
// these same names.
constexpr std::array<const char16_t*, 4> kindRawValues{u"Rectangle", u"Oval", u"Line", u"Spotlight"};

bool isFiniteGeometry(const ShapeAnnotation& shape) {
    return isFinite(shape.start) && isFinite(shape.end) && std::isfinite(shape.width) &&
           std::isfinite(shape.cornerRadius);
}

} // namespace

const std::array<ShapeAnnotation::Kind, 4>& ShapeAnnotation::Kind::allCases() {
    static const auto cases = casesInOrder<ShapeAnnotation::Kind, 4>();
    return cases;
}

std::optional<ShapeAnnotation::Kind> ShapeAnnotation::Kind::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString ShapeAnnotation::Kind::rawValue() const { return QString::fromUtf16(kindRawValues[m_value]); }

size_t qHash(ShapeAnnotation::Kind kind, size_t seed) { return qHash(kind.rawValue(), seed); }

ShapeAnnotation::ShapeAnnotation(QUuid id, Kind kind, QPointF start, QPointF end, ArrowColour colour, double width,
                                 bool filled, double opacity, double cornerRadius, bool hasBorder)
    : id(id), kind(kind), start(start), end(end), colour(colour), width(width), filled(filled), opacity(opacity),
      cornerRadius(cornerRadius), hasBorder(hasBorder) {}

// QPointF's own == tolerates small differences, so the points go through samePoint. A NaN in a
// number such as width makes a shape unequal even to itself.
bool operator==(const ShapeAnnotation& a, const ShapeAnnotation& b) {
    return a.id == b.id && a.kind == b.kind && samePoint(a.start, b.start) && samePoint(a.end, b.end) &&
           a.colour == b.colour && a.width == b.width && a.filled == b.filled && a.opacity == b.opacity &&
           a.cornerRadius == b.cornerRadius && a.hasBorder == b.hasBorder;
}

QRectF ShapeAnnotation::bounds() const {
    return {std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::abs(end.x() - start.x()),
            std::abs(end.y() - start.y())};
}

bool ShapeAnnotation::isValid() const {
    // This has to come first: NaN compares false both ways, so it would pass every range check
    // below.
    if (!isFiniteGeometry(*this) || !std::isfinite(opacity)) return false;
    if (width < 1 || width > 40 || cornerRadius < 0 || cornerRadius > 96) return false;
    // A spotlight stops at 0.9, so the image outside it always stays faintly visible.
    if (opacity < 0.1 || opacity > (kind == Kind::spotlight ? 0.9 : 1.0)) return false;
    // A line is judged by its length, since a horizontal or vertical one has a box with no height
    // or width.
    if (kind == Kind::line) return distance(start, end) >= 2;
    const QRectF box = bounds();
    return box.width() >= 2 && box.height() >= 2;
}

QPainterPath ShapeAnnotation::path() const {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // An empty path contains no point and paints nothing, so callers need no check of their own.
    if (!isFiniteGeometry(*this)) return path;
    const QRectF box = bounds();
    switch (kind) {
    case Kind::rectangle:
        path.addRect(box);
        break;
    case Kind::oval:
        path.addEllipse(box);
        break;
    case Kind::line:
        path.moveTo(start);
        path.lineTo(end);
        break;
    case Kind::spotlight: {
        // One radius for both directions; Qt would clamp each on its own and
        // make the corners elliptical on a narrow box.
        const double radius = std::min(cornerRadius, std::min(box.width(), box.height()) / 2);
        // For example, a cornerRadius of 24 on a box of 100 by 20 becomes 10 both ways.
        path.addRoundedRect(box, radius, radius);
        break;
    }
    }
    return path;
}

bool ShapeAnnotation::hitTest(QPointF point, double tolerance) const {
    // A line is left out even when filled is set, as its path encloses no area to hit.
    if (kind == Kind::spotlight || (filled && kind != Kind::line)) return path().contains(point);
    // The tolerance is added on both sides of the stroke: width 4 with tolerance 6 gives an
    // outline 16 wide, hit up to 8 pixels from the path.
    return strokeOutlineContains(path(), width + 2 * tolerance, point);
}

ShapeAnnotation ShapeAnnotation::moved(double dx, double dy) const {
    ShapeAnnotation copy = *this;
    copy.start += QPointF(dx, dy);
    copy.end += QPointF(dx, dy);
    return copy;
}

ShapeAnnotation ShapeAnnotation::resized(TextResizeHandle handle, bool proportional, QPointF point) const {
    if (kind == Kind::line) return *this;
    ShapeAnnotation copy = *this;
    if (!proportional) {
        // The same rule as a highlight's box.
        const MarkupAnnotation box(MarkupAnnotation::Kind::highlight, {start, end}, colour, 1, id);
        const QList<QPointF> corners = box.resized(handle, point).points;
        copy.start = corners.first();
        copy.end = corners.last();
        return copy;
    }
    const QRectF box = bounds();
    const double w = box.width();
    const double h = box.height();
    const QPointF a = handle.anchor(box);
    // Each scale is the pointer's distance from the fixed anchor over the old size, negative once
    // the pointer has crossed the anchor. The divisions need a box with width and height, which a
    // valid shape has.
    const double sx = handle.movesLeftEdge() ? (a.x() - point.x()) / w : (point.x() - a.x()) / w;
    const double sy = handle.movesTopEdge() ? (a.y() - point.y()) / h : (point.y() - a.y()) / h;
    const bool horizontalOnly = handle == TextResizeHandle::left || handle == TextResizeHandle::right;
    const bool verticalOnly = handle == TextResizeHandle::top || handle == TextResizeHandle::bottom;
    // A corner follows the larger scale: a 100 by 50 box whose bottom right corner is dragged to
    // (150, 60) from its top left has scales 1.5 and 1.2, and becomes 150 by 75. The last two
    // terms keep both sides at 2 pixels or more, and also catch negative scales.
    const double s = std::max({horizontalOnly ? sx : verticalOnly ? sy : std::max(sx, sy), 2 / w, 2 / h});
    const double newWidth = w * s;
    const double newHeight = h * s;
    // An edge handle scales the other direction about the box's centre. Doubling the width of a
    // 100 by 50 box by its right edge makes it 100 high, 25 more above and 25 more below.
    const double centreX =
        verticalOnly ? box.center().x() : a.x() + (handle.movesLeftEdge() ? -newWidth / 2 : newWidth / 2);
    const double centreY =
        horizontalOnly ? box.center().y() : a.y() + (handle.movesTopEdge() ? -newHeight / 2 : newHeight / 2);
    copy.start = {centreX - newWidth / 2, centreY - newHeight / 2};
    copy.end = {centreX + newWidth / 2, centreY + newHeight / 2};
    return copy;
}

QPointF ShapeAnnotation::constrainedEnd(bool isLine, QPointF anchor, QPointF point) {
    const QPointF d = point - anchor;
    if (isLine) {
        constexpr double step = std::numbers::pi / 4;
        // Rounds to the nearest eighth of a turn: an offset of (10, 3), about 17 degrees, snaps to
        // 0 and ends 10.44 to the right.
        const double angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
        const double length = std::hypot(d.x(), d.y());
        return anchor + length * QPointF(std::cos(angle), std::sin(angle));
    }
    // The longer side sets the square: an offset of (30, -10) becomes (30, -30). A zero offset
    // counts as positive.
    const double m = std::max(std::abs(d.x()), std::abs(d.y()));
    return {d.x() >= 0 ? anchor.x() + m : anchor.x() - m, d.y() >= 0 ? anchor.y() + m : anchor.y() - m};
}

void ShapeAnnotation::draw(QPainter& painter) const {
    if ((kind == Kind::spotlight && !hasBorder) || !isFiniteGeometry(*this) || !std::isfinite(opacity)) return;
    const QColor ink = colour.ink(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A spotlight's opacity belongs to its dimming, so its border is drawn at full strength.
    painter.setOpacity(kind == Kind::spotlight ? 1.0 : opacity);
    painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(filled && (kind == Kind::rectangle || kind == Kind::oval) ? QBrush(ink) : QBrush(Qt::NoBrush));
    painter.drawPath(path());
    painter.restore();
}

void ShapeAnnotation::drawSpotlightDimming(QPainter& painter, const QRectF& rect) const {
    if (kind != Kind::spotlight || !isValid() || !isFinite(rect)) return;
    QPainterPath dimmed;
    // With the odd-even rule the spotlight, lying inside rect, counts twice and stays a hole.
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(rect);
    dimmed.addPath(path());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Where a spotlight reaches beyond rect it counts only once and would be filled, so the clip
    // cuts that part off.
    painter.setClipRect(rect, Qt::IntersectClip);
    // Black at opacity 0.6 leaves 40 percent of the image's brightness.
    painter.fillPath(dimmed, QColor::fromRgbF(0, 0, 0, float(opacity)));
    painter.restore();
}
