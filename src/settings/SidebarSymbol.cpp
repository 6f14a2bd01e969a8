/*
 * Turns a symbol's name into an icon: outline() picks a path, drawn() fills it into a pixmap, and
 * icon() does that once for each of the two colours. The colours are fixed in the pixmaps, so a
 * caller must ask for a new icon when they change.
 */
#include "settings/SidebarSymbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

// Each outline is designed in an 18-point square and filled (odd-even).
constexpr double designSide = 18;

QPainterPath gear() {
    QPainterPath body;
    body.addEllipse(QPointF(9, 9), 6, 6);
    for (int tooth = 0; tooth < 8; ++tooth) {
        QPainterPath block;
        block.addRoundedRect(QRectF(7.6, 0.8, 2.8, 3.6), 0.8, 0.8);
        QTransform turn;
        // The last call applies first: the tooth moves to the origin, turns and moves back. Tooth
        // 2, turned by 90 degrees, lands on the right.
        turn.translate(9, 9).rotate(tooth * 45).translate(-9, -9);
        // United, not just added: the tooth reaches 1.4 into the body, and odd-even filling would
        // leave that overlap empty.
        body = body.united(turn.map(block));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(9, 9), 2.6, 2.6);
    return body.subtracted(hole);
}

QPainterPath keyboard() {
    QPainterPath outer;
    outer.addRoundedRect(QRectF(1, 4, 16, 11), 2, 2);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(2.4, 5.4, 13.2, 8.2), 1.2, 1.2);
    // The keys are added inside the hollow of this frame without touching it or one another, so
    // odd-even filling paints them solid.
    QPainterPath keys = outer.subtracted(inner);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column)
            keys.addRect(QRectF(3.6 + column * 2.3, 6.6 + row * 2.2, 1.4, 1.3));
    }
    keys.addRect(QRectF(5.4, 11, 7.2, 1.3));
    return keys;
}

QPainterPath bubble() {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(1, 2, 16, 11), 4, 4);
    QPainterPath tail;
    tail.moveTo(3.5, 11);
    tail.lineTo(2.5, 16.5);
    tail.lineTo(8, 12);
    tail.closeSubpath();
    shape = shape.united(tail);
    QPainterPath inside;
    inside.addRoundedRect(QRectF(2.5, 3.5, 13, 8), 2.8, 2.8);
    // Cut out after the tail is joined on, so the tail's upper end, which reaches into the hollow,
    // goes too.
    return shape.subtracted(inside);
}

QPainterPath hand() {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(4.2, 7.5, 10, 9.5), 3.5, 3.5);
    const double tops[] = {2.5, 1, 1.8, 3.5};
    for (int finger = 0; finger < 4; ++finger) {
        QPainterPath part;
        // A step of 2.45 with a width of 2.1 leaves 0.35 between fingers; each reaches down into
        // the palm, which begins at 7.5.
        part.addRoundedRect(QRectF(4.4 + finger * 2.45, tops[finger], 2.1, 10), 1.05, 1.05);
        shape = shape.united(part);
    }
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(1.4, 8, 2.1, 6.5), 1.05, 1.05);
    QTransform lean;
    // Tilts the thumb about a point near its lower end, so its top leans left, away from the
    // fingers.
    lean.translate(2.5, 14).rotate(-32).translate(-2.5, -14);
    return shape.united(lean.map(thumb));
}

QPainterPath outline(const QString& name) {
    if (name == u"gearshape") return gear();
    if (name == u"keyboard") return keyboard();
    if (name == u"bubble.left") return bubble();
    if (name == u"hand.raised") return hand();
    return {};
}

QPixmap drawn(const QPainterPath& path, int side, const QColor& colour) {
    const double ratio = qApp ? qApp->devicePixelRatio() : 1;
    // At a ratio of 2, an 18-point symbol gets 36 by 36 pixels. The pixmap carries the ratio, so
    // the scale below only converts design units to points.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / designSide, side / designSide);
    painter.fillPath(path, colour);
    return pixmap;
}

} // namespace

namespace SidebarSymbol {

QIcon icon(const QString& name, int side, const QColor& colour, const QColor& selectedColour) {
    const QPainterPath path = outline(name);
    if (path.isEmpty()) return {};
    QIcon icon;
    icon.addPixmap(drawn(path, side, colour), QIcon::Normal);
    icon.addPixmap(drawn(path, side, selectedColour), QIcon::Selected);
    return icon;
}

} // namespace SidebarSymbol
