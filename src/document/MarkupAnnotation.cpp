#include "document/MarkupAnnotation.h"
#include "document/RawValues.h"

#include "document/Geometry.h"
#include "document/StrokeOutline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char16_t*, 2> kindRawValues{u"Highlight", u"Freehand"};

// Geometry that may reach the painter or the path code: every point and the
// width finite.
bool isFiniteGeometry(const MarkupAnnotation& markup) {
    return std::isfinite(markup.width) &&
           std::all_of(markup.points.begin(), markup.points.end(), [](QPointF p) { return isFinite(p); });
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
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    if (points.size() == 2) {
        path.lineTo(points[1]);
    } else if (points.size() > 2) {
        for (qsizetype i = 0; i + 1 < points.size(); ++i)
            path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
        path.lineTo(points.last());
    }
    return path;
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
    if (points.isEmpty() || !isFiniteGeometry(*this)) return;
    const QColor ink = colour.ink(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == Kind::highlight) {
        painter.setOpacity(0.35);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(bounds(), ink);
    } else if (points.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(points.first(), width / 2, width / 2);
    } else {
        painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path());
    }
    painter.restore();
}
