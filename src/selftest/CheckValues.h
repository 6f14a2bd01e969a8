#pragma once

#include <QColor>
#include <QString>

class QImage;

// Readings the check groups compare exactly.
namespace SelfTests {

// A pixel as sRGB components 0...1, read from the top-left origin.
QColor srgbPixel(const QImage& image, int x, int y);

// Whether a pixel shows the default red of an arrow drawn over it.
bool showsArrowRed(const QImage& image, int x, int y);

// A new UUID in upper-case text, for naming private stores and folders.
QString uuidText();

} // namespace SelfTests
