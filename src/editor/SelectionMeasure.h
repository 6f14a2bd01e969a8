#pragma once

#include <QString>

// The size texts of the selection read-out and the status line.
namespace SelectionMeasure {

// One decimal when the value is not whole (halves away from zero), else the
// whole number.
QString numberText(double value);
// "W × H px", or in points ("W × H pt", pixels divided by scale).
QString selectionSizeText(bool points, double width, double height, double scale);

} // namespace SelectionMeasure
