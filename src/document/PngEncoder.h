#pragma once

#include <QByteArray>

class QImage;

// Lossless PNG data for the clipboard and saved files, written fast: the image
// is cut into row bands that are filtered and deflated in parallel and joined
// into one zlib stream. The output does not depend on the thread count.
struct PngEncoder {
    // 8-bit RGBA (RGB when every pixel is opaque), unpremultiplied as Qt's
    // Format_ARGB32 holds it; no resolution or text chunks; an sRGB chunk for
    // sRGB, the ICC profile for any other colour space. threadCount 0 uses
    // every core. Throws LabError with the budget message or an encoder failure.
    static QByteArray encode(const QImage& image, int threadCount = 0);
};
