/*
 * Renders vector resources into images and recolours them by their coverage; an icon is built from
 * such images, one per scale and ink.
 */
#include "editor/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/%1.svg").arg(name); }

} // namespace

namespace Symbols {

bool exists(const QString& name) { return QFile::exists(resourcePath(name)); }

QImage image(const QString& name, QSize size, const QColor& ink, double scale) {
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid()) return {};
    // The pixel size is rounded to whole numbers: 18 at scale 1.25 becomes 23.
    QImage result(size * scale, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    renderer.render(&painter);
    // The drawing's coverage, in the ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the ink by the alpha already drawn, so soft edges stay soft and the
    // drawing's own colours vanish.
    painter.fillRect(result.rect(), ink);
    painter.end();
    // Set after painting, so that the drawing and the fill above work in raw pixels.
    result.setDevicePixelRatio(scale);
    return result;
}

QIcon icon(const QString& name, QSize size, const QColor& ink, const QColor& disabledInk) {
    QIcon result;
    for (const double scale : {1.0, 2.0}) {
        const QImage drawn = image(name, size, ink, scale);
        if (drawn.isNull()) return {};
        result.addPixmap(QPixmap::fromImage(drawn));
        result.addPixmap(QPixmap::fromImage(image(name, size, disabledInk, scale)), QIcon::Disabled);
    }
    return result;
}

} // namespace Symbols
