#pragma once

class QByteArray;
class QImage;

// The check groups of the colour tool and the image commands around it,
// each given the base test image.
namespace SelfTests {

void checkColourSampling(const QImage& image);
void checkColourHover(const QImage& image);

// The import check's fixture: image encoded as JPEG, its pixels as they
// are, tagged with EXIF orientation 6 (shown turned a quarter clockwise).
QByteArray rotatedJpeg(const QImage& image);

} // namespace SelfTests
