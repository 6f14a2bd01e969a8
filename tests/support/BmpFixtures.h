#pragma once

#include <QByteArray>
#include <QImage>

// Hand-made BMP files for import tests, in the layouts Qt's writer does not
// make: every bit count, top-down rows and run-length coding.
namespace BmpFixtures {

// How the pixels are stored.
enum class Coding { plain, bitFields, runLength };

// A BMP of image with a 40-byte header: indices of 1, 4 or 8 bits of an
// Indexed8 image (its colour table, at most 2^bits colours), or 16, 24 or
// 32 bits of blue, green and red (16 bits as 5-6-5 bit fields); rows from
// the bottom up, or from the top down. Run-length coding (8 or 4 bits) puts
// runs of one index as such, three or more indices without a run as
// literal pixels, an end-of-line code after each row but the last and the
// end-of-bitmap code after that.
QByteArray bmp(const QImage& image, int bits, Coding coding = Coding::plain, bool topDown = false);

// Where the pixels of a BMP start.
qsizetype pixelsStart(const QByteArray& bmp);

} // namespace BmpFixtures
