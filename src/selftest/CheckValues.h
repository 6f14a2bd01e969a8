#pragma once

#include <QColor>

class QImage;

// Readings the check groups compare exactly.
namespace SelfTests {

// A pixel as sRGB components 0...1, read from the top-left origin.
QColor srgbPixel(const QImage& image, int x, int y);

// Whether a pixel shows the default red of an arrow drawn over it.
bool showsArrowRed(const QImage& image, int x, int y);

} // namespace SelfTests
