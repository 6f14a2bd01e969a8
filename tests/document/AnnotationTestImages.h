#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <functional>

// Canvases and pixel counts shared by the annotation drawing tests.
namespace AnnotationTestImages {

// An sRGB premultiplied image filled with one colour.
QImage canvas(int width, int height, const QColor& fill = Qt::white);

// image after draw has painted on it.
QImage drawn(QImage image, const std::function<void(QPainter&)>& draw);

// The smallest rectangle holding every pixel that matches, or a null
// rectangle when none does.
QRect matchingBounds(const QImage& image, const std::function<bool(const QColor&)>& matches);

// The number of pixels that match.
int matchingCount(const QImage& image, const std::function<bool(const QColor&)>& matches);

} // namespace AnnotationTestImages
