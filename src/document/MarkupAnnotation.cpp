#include "document/MarkupAnnotation.h"
#include "document/RawValues.h"

#include "document/Geometry.h"
#include "document/StrokeOutline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr std::array<const char16_t*, 2> kindRawValues{u"Highlight", u"Freehand"};

// Geometry that may reach the painter or the path code: every point and the
// width finite.
bool isFiniteGeometry(const MarkupAnnotation& markup) {
    return std::isfinite(markup.width) &&
           std::all_of(markup.points.begin(), markup.points.end(), [](QPointF p) { return isFinite(p); });
}

// The smoothed curve from the pieces keep accepts. Piece i of n - 1 is the
// quadratic piece from the midpoint before point i (the first point for i = 0)
// bending at point i to the midpoint after it; the last piece is the line to
// the last point. Consecutive accepted pieces make one subpath, so their
// strokes join exactly as in the whole curve.
template <typename Keep>
QPainterPath curve(const QList<QPointF>& points, Keep keep) {
    QPainterPath path;
    if (points.isEmpty()) return path;
    if (points.size() == 1) {
        path.moveTo(points.first());
        return path;
    }
    bool open = false;
    const auto add = [&](QPointF start, const QPointF* control, QPointF end) {
        open = open && keep(start, control, end);
        if (!open) {
            if (!keep(start, control, end)) return;
            path.moveTo(start);
            open = true;
        }
        if (control)
            path.quadTo(*control, end);
        else
            path.lineTo(end);
    };
    if (points.size() == 2) {
        add(points[0], nullptr, points[1]);
        return path;
    }
    QPointF start = points.first();
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF end = (points[i] + points[i + 1]) / 2;
        add(start, &points[i], end);
        start = end;
    }
    add(start, nullptr, points.last());
    return path;
}

// Whether a and b overlap or touch; unlike QRectF::intersects, a rectangle
// without width or height counts.
bool touches(const QRectF& a, const QRectF& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

// The smallest rectangle holding every point; unlike QRectF::united, a point
// counts even where the rectangle has no area.
template <typename Points>
QRectF spanOf(const Points& points) {
    double left = points.begin()->x(), right = left, top = points.begin()->y(), bottom = top;
    for (QPointF p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return {left, top, right - left, bottom - top};
}

template <typename Curve>
void drawMarkup(const MarkupAnnotation& markup, QPainter& painter, Curve freehandCurve) {
    if (markup.points.isEmpty() || !isFiniteGeometry(markup)) return;
    const QColor ink = markup.colour.ink(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (markup.kind == MarkupAnnotation::Kind::highlight) {
        painter.setOpacity(0.35);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(markup.bounds(), ink);
    } else if (markup.points.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(markup.points.first(), markup.width / 2, markup.width / 2);
    } else {
        painter.setPen(QPen(ink, markup.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(freehandCurve());
    }
    painter.restore();
}

} // namespace

const std::array<MarkupAnnotation::Kind, 2>& MarkupAnnotation::Kind::allCases() {
    static const auto cases = casesInOrder<MarkupAnnotation::Kind, 2>();
    return cases;
}

std::optional<MarkupAnnotation::Kind> MarkupAnnotation::Kind::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString MarkupAnnotation::Kind::rawValue() const { return QString::fromUtf16(kindRawValues[m_value]); }

MarkupAnnotation::MarkupAnnotation(Kind kind, QList<QPointF> points, ArrowColour colour, double width, QUuid id)
    : id(id), kind(kind), points(std::move(points)), colour(colour), width(width) {}

bool operator==(const MarkupAnnotation& a, const MarkupAnnotation& b) {
    return a.id == b.id && a.kind == b.kind && a.colour == b.colour && a.width == b.width &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(), samePoint);
}

bool MarkupAnnotation::isValid() const {
    if (points.isEmpty() || points.size() > maxPoints) return false;
    if (!std::isfinite(width) || width < 1 || width > 40) return false;
    if (!isFiniteGeometry(*this)) return false;
    if (kind == Kind::freehand) return true;
    const QRectF box = bounds();
    return points.size() == 2 && box.width() >= 2 && box.height() >= 2;
}

QRectF MarkupAnnotation::bounds() const {
    if (points.isEmpty()) return {};
    if (kind == Kind::highlight) {
        const QPointF a = points.first();
        const QPointF b = points.last();
        return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y())};
    }
    const double half = width / 2;
    if (points.size() == 1) return {points.first().x() - half, points.first().y() - half, width, width};
    return path().boundingRect().adjusted(-half, -half, half, half);
}

QPainterPath MarkupAnnotation::path() const {
    return curve(points, [](QPointF, const QPointF*, QPointF) { return true; });
}

QRectF MarkupAnnotation::appendedBounds(qsizetype kept) const {
    if (kind == Kind::highlight) return bounds();
    if (kept >= points.size()) return {};
    // A piece reaches one point past its bend, so the old pieces that change
    // are those bending at the two last kept points.
    const qsizetype first = std::max<qsizetype>(0, kept - 2);
    const QRectF spanned = spanOf(std::span(points.constBegin() + first, points.constEnd()));
    return grown(spanned, width / 2);
}

bool MarkupAnnotation::hitTest(QPointF point, double tolerance) const {
    if (points.isEmpty() || !isFiniteGeometry(*this)) return false;
    if (kind == Kind::highlight) return bounds().adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(point);
    if (points.size() == 1) return distance(point, points.first()) <= tolerance + width / 2;
    return strokeOutlineContains(path(), width + 2 * tolerance, point);
}

MarkupAnnotation MarkupAnnotation::moved(double dx, double dy) const {
    MarkupAnnotation copy = *this;
    for (QPointF& p : copy.points)
        p += QPointF(dx, dy);
    return copy;
}

MarkupAnnotation MarkupAnnotation::resized(TextResizeHandle handle, QPointF point) const {
    if (kind == Kind::freehand) return *this;
    const QRectF box = bounds();
    double minX = box.left(), maxX = box.right(), minY = box.top(), maxY = box.bottom();
    const bool movesVerticalEdge = handle != TextResizeHandle::top && handle != TextResizeHandle::bottom;
    const bool movesHorizontalEdge = handle != TextResizeHandle::left && handle != TextResizeHandle::right;
    if (movesVerticalEdge) {
        if (handle.movesLeftEdge())
            minX = std::min(maxX - 2, point.x());
        else
            maxX = std::max(minX + 2, point.x());
    }
    if (movesHorizontalEdge) {
        if (handle.movesTopEdge())
            minY = std::min(maxY - 2, point.y());
        else
            maxY = std::max(minY + 2, point.y());
    }
    MarkupAnnotation copy = *this;
    copy.points = {QPointF(minX, minY), QPointF(maxX, maxY)};
    return copy;
}

void MarkupAnnotation::draw(QPainter& painter) const {
    drawMarkup(*this, painter, [this] { return path(); });
}

void MarkupAnnotation::draw(QPainter& painter, const QRectF& area) const {
    drawMarkup(*this, painter, [&] {
        // Qt draws a line at most a device pixel wide with a stroker whose
        // pixels at each piece depend on the pieces drawn before it: those are
        // drawn whole. Wider ones are outlines filled at once, so a piece lying
        // within its control points leaves the pixels farther than half the
        // width from them, plus a little for antialiasing and the flattening
        // of curves, as they were.
        const double scale = std::sqrt(std::abs(painter.combinedTransform().determinant()));
        if (!(width * scale > 1.5) || !isFinite(area)) return path();
        const double reach = width / 2 + 2 / scale;
        return curve(points, [&](QPointF start, const QPointF* control, QPointF end) {
            return touches(
                grown(control ? spanOf(std::array{start, *control, end}) : spanOf(std::array{start, end}), reach),
                area);
        });
    });
}
