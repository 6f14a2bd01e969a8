/*
 * Builds glyphs as lists of vector layers on a 20 by 20 design square and paints a given share of
 * them. The lookup by name puts the list together from the shape helpers, cutting the mark out of
 * a disc for the filled circles. Painting scales the square into the box and gives the layers
 * their turns, trimming stroked lines by length and clipping filled shapes by width. Rendering to
 * an image runs the same painting at full progress on a transparent ground.
 */
#include "workflow/SymbolGlyph.h"

#include <QFont>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Medium weight at the design size.
constexpr double strokeWidth = 1.7;

QPainterPath roundedSquare() {
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, 16, 16), 4, 4);
    return path;
}

QPainterPath disc() {
    QPainterPath path;
    path.addEllipse(QRectF(1, 1, 18, 18));
    return path;
}

QPainterPath checkMark() {
    QPainterPath path(QPointF(6, 10.4));
    path.lineTo(8.8, 13.2);
    path.lineTo(14, 7);
    return path;
}

QPainterPath plus() {
    QPainterPath path(QPointF(10, 5.5));
    path.lineTo(10, 14.5);
    path.moveTo(5.5, 10);
    path.lineTo(14.5, 10);
    return path;
}

QPainterPath viewfinderCorners() {
    QPainterPath path;
    const auto corner = [&path](QPointF a, QPointF b, QPointF c) {
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
    };
    corner({2, 7}, {2, 2}, {7, 2});
    corner({13, 2}, {18, 2}, {18, 7});
    corner({18, 13}, {18, 18}, {13, 18});
    corner({7, 18}, {2, 18}, {2, 13});
    return path;
}

QPainterPath camera() {
    QPainterPath path;
    path.addRoundedRect(QRectF(5.5, 7.5, 9, 6.5), 1.5, 1.5);
    path.addEllipse(QPointF(10, 10.75), 1.8, 1.8);
    return path;
}

// The digits as a filled outline centred on (10, 10), at most width wide.
QPainterPath number(int value, double width) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath text;
    text.addText(0, 0, font, QString::number(value));
    const QRectF bounds = text.boundingRect();
    // The tighter limit wins: text 140 wide and 73 high, with width 11, gets min(0.079, 0.116), so
    // its width decides.
    const double scale = std::min(width / bounds.width(), 8.5 / bounds.height());
    QTransform place;
    // The calls apply to the text in reverse order: its centre goes to the origin, is scaled
    // there, then lands on (10, 10).
    place.translate(10, 10);
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    return place.map(text);
}

// Turns a line into the area its stroke would cover, because cutting a mark out of the disc needs
// an area and an open line has none.
QPainterPath outlineOf(const QPainterPath& line, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

// The path's subpaths, in drawing order.
std::vector<QPainterPath> subpaths(const QPainterPath& path) {
    std::vector<QPainterPath> parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            // A path begins with a move, so parts has an entry before the branches below reach for
            // its last one.
            parts.emplace_back(QPointF(e));
        } else if (e.isLineTo()) {
            parts.back().lineTo(e);
        } else if (e.isCurveTo()) {
            // A cubic takes up three elements, this one and the next two, so the index skips the
            // two already read.
            parts.back().cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 2;
        }
    }
    return parts;
}

// Strokes the first share of the path's length, subpath after subpath.
void strokeTrimmed(QPainter& painter, const QPainterPath& path, const QPen& pen, double share) {
    if (share >= 1) {
        painter.strokePath(path, pen);
        return;
    }
    // The four viewfinder corners are 10 units long each, so a share of 0.6 leaves 24 units: two
    // corners are drawn whole, the third for 4 units, and the fourth not at all.
    double remaining = share * path.length();
    for (const QPainterPath& part : subpaths(path)) {
        if (remaining <= 0) return;
        const double length = part.length();
        QPen trimmed = pen;
        // Dash lengths count in pen widths, hence the divisions below: 4 units with a pen of 1.7
        // make a dash of about 2.35.
        if (remaining < length) {
            // A dash as long as the drawn part, then a gap longer than the rest.
            trimmed.setDashPattern({remaining / pen.widthF(), length / pen.widthF() + 1});
        }
        painter.strokePath(part, trimmed);
        remaining -= length;
    }
}

// A filled disc with a mark cut out of it.
QPainterPath discWithout(const QPainterPath& mark) { return disc().subtracted(mark).simplified(); }

} // namespace

std::optional<SymbolGlyph> SymbolGlyph::named(const QString& name) {
    SymbolGlyph glyph;
    // The order within each list is the order of drawing in, so the frame comes before its mark.
    auto& layers = glyph.m_layers;
    if (name == QLatin1String("checkmark.app")) {
        layers = {{roundedSquare(), true}, {checkMark(), true}};
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        layers = {{discWithout(outlineOf(checkMark(), 2.2)), false}};
    } else if (name == QLatin1String("camera.viewfinder")) {
        layers = {{viewfinderCorners(), true}, {camera(), true}};
    } else if (name == QLatin1String("viewfinder")) {
        layers = {{viewfinderCorners(), true}};
    } else if (name == QLatin1String("plus.square")) {
        layers = {{roundedSquare(), true}, {plus(), true}};
    } else if (name == QLatin1String("plus.circle.fill")) {
        layers = {{discWithout(outlineOf(plus(), 2.2)), false}};
    } else {
        // The whole name must match and leading zeros are refused, so "07.square" has no glyph.
        // The pattern still lets 51 to 99 through, which the check on the value turns away.
        static const QRegularExpression numbered(QStringLiteral("\\A(0|[1-9][0-9]?)\\.(square|circle\\.fill)\\z"));
        const QRegularExpressionMatch match = numbered.match(name);
        if (!match.hasMatch() || match.captured(1).toInt() > 50) return std::nullopt;
        const int value = match.captured(1).toInt();
        if (match.captured(2) == QLatin1String("square"))
            layers = {{roundedSquare(), true}, {number(value, 11), false}};
        else
            layers = {{discWithout(number(value, 12)), false}};
    }
    return glyph;
}

void SymbolGlyph::paint(QPainter& painter, const QRectF& box, const QColor& colour, double progress) const {
    if (progress <= 0 || m_layers.empty()) return;
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square in a box that is wider or higher than it, instead of stretching the
    // glyph.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / designSize, side / designSize);
    const double count = double(m_layers.size());
    for (size_t i = 0; i < m_layers.size(); ++i) {
        // With two layers, a progress of 0.75 makes 1.5: the first layer gets a share of 1 and the
        // second 0.5.
        const double share = std::clamp(progress * count - double(i), 0.0, 1.0);
        // Shares never grow from one layer to the next, so nothing after this one would be drawn
        // either.
        if (share <= 0) break;
        const Layer& layer = m_layers[i];
        if (layer.stroked) {
            strokeTrimmed(painter, layer.path, QPen(colour, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                          share);
        } else {
            // The inner save keeps this layer's clip from cutting into the layers after it.
            painter.save();
            painter.setClipRect(QRectF(0, 0, designSize * share, designSize));
            painter.fillPath(layer.path, colour);
            painter.restore();
        }
    }
    painter.restore();
}

QImage SymbolGlyph::image(double side, double ratio, const QColor& colour) const {
    // Rounded up so that a fractional size still fits: 17 points at a ratio of 1.5 take 26 pixels.
    QImage image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the painting below works in points, not pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, side, side), colour);
    return image;
}
