/*
 * Image helpers for the annotation tests: they make a canvas, paint on a copy of it, and find or
 * count the pixels that a caller's condition accepts.
 */
#include "AnnotationTestImages.h"

#include <QColorSpace>

namespace AnnotationTestImages {

QImage canvas(int width, int height, const QColor& fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(fill);
    return image;
}

QImage drawn(QImage image, const std::function<void(QPainter&)>& draw) {
    QPainter painter(&image);
    draw(painter);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

QRect matchingBounds(const QImage& image, const std::function<bool(const QColor&)>& matches) {
    // Starts as a null rectangle, which a union ignores, so an image without matches returns it
    // unchanged.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixelColor(x, y))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

int matchingCount(const QImage& image, const std::function<bool(const QColor&)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

} // namespace AnnotationTestImages
