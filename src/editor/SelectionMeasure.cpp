/*
 * Formats sizes as text, dividing by scale only for points: 301 pixels at scale 2 read 150.5.
 */
#include "editor/SelectionMeasure.h"

#include <cmath>

namespace SelectionMeasure {

QString numberText(double value) {
    // The test precedes rounding, so 12.96 reads 13.0, not 13.
    if (value != std::round(value)) return QString::asprintf("%.1f", value);
    return QString::number(qint64(value));
}

QString selectionSizeText(bool points, double width, double height, double scale) {
    const double divisor = points ? scale : 1;
    return numberText(width / divisor) + QStringLiteral(" × ") + numberText(height / divisor) +
           (points ? QStringLiteral(" pt") : QStringLiteral(" px"));
}

} // namespace SelectionMeasure
