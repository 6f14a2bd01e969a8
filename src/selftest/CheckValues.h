#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

class CaptureDocument;
class QImage;

// Readings the check groups compare exactly.
namespace SelfTests {

// A pixel as sRGB components 0...1, read from the top-left origin.
QColor srgbPixel(const QImage& image, int x, int y);

// Whether a pixel shows the default red of an arrow drawn over it.
bool showsArrowRed(const QImage& image, int x, int y);

// The identities of a document's annotations, in stacking order.
QList<QUuid> annotationIDs(const CaptureDocument& document);

// A new UUID in upper-case text, for naming private stores and folders.
QString uuidText();

} // namespace SelfTests
