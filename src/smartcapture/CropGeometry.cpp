/*
 * Turns screen rectangles into image pixels, snaps edges to whole pixels, and decides which
 * proposals answer a click or a drag. For a choice, proposals pass a size check and a match test,
 * are sorted best first, and only then lose their repeats, so the first of each box met is the
 * best one. The drag test and the drag ranking share one overlap measure. Nothing is kept between
 * calls.
 */
#include "smartcapture/CropGeometry.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

constexpr double snapTolerance = 1e-6;
constexpr double minimumSide = 4;
constexpr double minimumDragOverlap = 0.32;
constexpr double minimumDragContainment = 0.65;
constexpr double structureBonus = 0.04;

// The tolerance absorbs floating-point noise from scaling: 9.9999999 becomes 10, where a plain
// floor would give 9 and take in a whole extra pixel.
double snapDown(double value) {
    const double nearest = std::round(value);
    return std::abs(value - nearest) <= snapTolerance ? nearest : std::floor(value);
}

double snapUp(double value) {
    const double nearest = std::round(value);
    return std::abs(value - nearest) <= snapTolerance ? nearest : std::ceil(value);
}

// The bonus settles near ties: a table overlapping by 0.70 scores 0.74 and goes before a plain
// element at 0.72.
double dragScore(const CropCandidate& candidate, const CropRect& reference) {
    const bool structure = candidate.role == QLatin1String("AXTable") || candidate.role == QLatin1String("AXOutline");
    return CropGeometry::overlap(candidate.rect, reference) + (structure ? structureBonus : 0);
}

bool offered(const CropCandidate& candidate) {
    // A size that is not a finite number is no box (and has no key).
    return candidate.rect.isFinite() && candidate.rect.standardWidth() >= minimumSide &&
           candidate.rect.standardHeight() >= minimumSide;
}

bool matches(const CropCandidate& candidate, bool click, const CropRect& reference) {
    const CropRect& rect = candidate.rect;
    if (click) return rect.contains(QPointF(reference.midX(), reference.midY()));
    if (CropGeometry::overlap(rect, reference) < minimumDragOverlap) return false;
    // The second test measures the common area against the smaller box. Two 100 × 100 boxes
    // shifted by 50 overlap by 5000 / 15000 = 0.33, which passes the first test, but share only
    // 0.5 of either box and are refused here.
    const double common = CropGeometry::area(rect.intersected(reference));
    return common / std::max(std::min(CropGeometry::area(rect), CropGeometry::area(reference)), 1.0) >=
           minimumDragContainment;
}

// The box a proposal names, in whole pixels truncated toward zero.
QString boxKey(const CropRect& rect) {
    // Standardised first, so that a box written with a negative size gets the same key as its
    // mirror. Boxes at x 10.2 and 10.9 with the rest equal also share a key.
    const CropRect box = rect.standardized();
    return QStringLiteral("%1,%2,%3,%4")
        .arg(qint64(std::trunc(box.x)))
        .arg(qint64(std::trunc(box.y)))
        .arg(qint64(std::trunc(box.width)))
        .arg(qint64(std::trunc(box.height)));
}

} // namespace

std::optional<CropRect> CropGeometry::imageRect(QSize image, const CropRect& rect, const CropRect& windowBounds) {
    const CropRect inside = rect.intersected(windowBounds);
    const CropRect window = windowBounds.standardized();
    // The negated comparisons also turn away a NaN size, which a plain <= 0 would let through to
    // the divisions.
    if (inside.isEmpty() || !(window.width > 0) || !(window.height > 0)) return std::nullopt;
    // With a window 800 points wide at x 100 and an image 1600 pixels wide, x 150 becomes (150 -
    // 100) * 1600 / 800 = 100.
    return CropRect{(inside.x - window.x) * image.width() / window.width,
                    (inside.y - window.y) * image.height() / window.height, inside.width * image.width() / window.width,
                    inside.height * image.height() / window.height};
}

CropRect CropGeometry::clamp(const CropRect& rect, const CropRect& bounds) {
    if (rect.isNull()) return CropRect::null();
    const double left = snapDown(rect.minX());
    const double top = snapDown(rect.minY());
    // The size comes from the snapped edges, not from rounding the width: x 10.6 with width 5 ends
    // at 15.6, so it becomes 10 to 16, width 6.
    const CropRect snapped{left, top, snapUp(rect.maxX()) - left, snapUp(rect.maxY()) - top};
    return snapped.intersected(bounds);
}

double CropGeometry::area(const CropRect& rect) {
    if (rect.isNull()) return 0;
    return std::max(rect.width, 0.0) * std::max(rect.height, 0.0);
}

double CropGeometry::overlap(const CropRect& a, const CropRect& b) {
    const double common = area(a.intersected(b));
    // The floor of 1 keeps two empty rectangles from dividing 0 by 0.
    return common / std::max(area(a) + area(b) - common, 1.0);
}

bool CropGeometry::ranksBefore(const CropCandidate& a, const CropCandidate& b, bool click, const CropRect& reference) {
    // The operands are swapped so that the higher score comes first. The comparison is strict, as
    // the sort requires: equal scores put neither before the other.
    if (!click) return dragScore(b, reference) < dragScore(a, reference);
    const double areaA = area(a.rect);
    const double areaB = area(b.rect);
    if (areaA == areaB) return a.depth > b.depth;
    return areaA < areaB;
}

QList<CropCandidate> CropGeometry::rankedChoices(const QList<CropCandidate>& candidates, bool click,
                                                 const CropRect& reference) {
    QList<CropCandidate> kept;
    for (const CropCandidate& candidate : candidates)
        if (offered(candidate) && matches(candidate, click, reference)) kept.append(candidate);
    // Stable, so proposals that tie keep the order in which they were passed in.
    std::stable_sort(kept.begin(), kept.end(), [&](const CropCandidate& a, const CropCandidate& b) {
        return ranksBefore(a, b, click, reference);
    });
    QList<CropCandidate> choices;
    QSet<QString> seen;
    for (const CropCandidate& candidate : std::as_const(kept)) {
        const QString key = boxKey(candidate.rect);
        if (seen.contains(key)) continue;
        seen.insert(key);
        choices.append(candidate);
    }
    return choices;
}
