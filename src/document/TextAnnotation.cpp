/*
 * Lays out, resizes and draws wrapped text whose height follows from its content. That height is
 * not stored: layout() works it out on each call from the text, font size, width and
 * minimumHeight, and the frame and handles depend on it. A resize that moves the top edge
 * therefore changes those inputs first, lays out again, and only then places the box.
 */
#include "document/TextAnnotation.h"

#include "document/Geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Counted in UTF-16 units, as QString::size() does, so an emoji takes at least two.
constexpr qsizetype maxTextLength = 4000;

} // namespace

TextAnnotation::TextAnnotation(QUuid id, QPointF position, QString text, double fontSize, ArrowColour colour,
                               double width)
    : id(id), position(position), text(std::move(text)), fontSize(fontSize), colour(colour), width(width) {}

bool operator==(const TextAnnotation& a, const TextAnnotation& b) {
    return a.id == b.id && samePoint(a.position, b.position) && a.text == b.text && a.fontSize == b.fontSize &&
           a.colour == b.colour && a.width == b.width && a.minimumHeight == b.minimumHeight;
}

bool TextAnnotation::isValid() const {
    return isFinite(position) && std::isfinite(fontSize) && std::isfinite(width) && std::isfinite(minimumHeight) &&
           fontSize >= 8 && fontSize <= 192 && width >= 40 && width <= 8000 && minimumHeight >= 0 &&
           minimumHeight <= 100000 && !text.trimmed().isEmpty() && text.size() <= maxTextLength;
}

TextLayout TextAnnotation::layout() const {
    TextFrame frame(text, fontSize, width);
    // The largest of three wins: at font size 16 a text 47.2 high needs 48 + 2 = 50, an almost
    // empty one still gets 21, and a minimumHeight of 80 overrides both.
    const double height = std::max(minimumHeight, std::max(std::ceil(frame.height()) + 2, std::ceil(1.3 * fontSize)));
    return {QSizeF(width, height), std::move(frame)};
}

QRectF TextAnnotation::frame() const { return {position, layout().size}; }

TextAnnotation TextAnnotation::moved(double dx, double dy) const {
    TextAnnotation copy = *this;
    copy.position += QPointF(dx, dy);
    return copy;
}

QPointF TextAnnotation::handlePoint(TextResizeHandle handle) const { return handle.point(frame()); }

QRectF TextAnnotation::handleHitRect(TextResizeHandle handle, double tolerance) const {
    return handle.hitRect(frame(), tolerance);
}

TextAnnotation TextAnnotation::resized(TextResizeHandle handle, QPointF point) const {
    const QRectF box = frame();
    TextAnnotation copy = *this;
    switch (handle) {
    case TextResizeHandle::left:
        copy.width = std::clamp(box.right() - point.x(), 40.0, 8000.0);
        // Placed from the clamped width, so the right edge stays put when the drag passes a limit.
        copy.position.setX(box.right() - copy.width);
        return copy;
    case TextResizeHandle::right:
        copy.width = std::clamp(point.x() - box.left(), 40.0, 8000.0);
        return copy;
    case TextResizeHandle::top:
        copy.minimumHeight = std::clamp(box.bottom() - point.y(), 0.0, 100000.0);
        // The text may need more than the new minimum. With the bottom at 200, the pointer at 180
        // and text 50 high, the minimum is 20 but the top goes to 150.
        copy.position.setY(box.bottom() - copy.frame().height());
        return copy;
    case TextResizeHandle::bottom:
        copy.minimumHeight = std::clamp(point.y() - box.top(), 0.0, 100000.0);
        return copy;
    default:
        break;
    }
    const QPointF anchor = handle.anchor(box);
    const QPointF diagonal = handle.point(box) - anchor;
    // Projects the pointer onto the box's diagonal: for a 200 by 100 box and a pointer (300, 50)
    // from the anchor, 65000 / 50000 gives 1.3.
    const double s = QPointF::dotProduct(point - anchor, diagonal) / QPointF::dotProduct(diagonal, diagonal);
    const double lowest = std::max(8 / fontSize, 40 / width);
    const double highest = std::min({100000 / box.height(), 8000 / width, 192 / fontSize});
    // The lower limit wins if the two cross, which text laid out taller than 100000 can cause;
    // std::clamp does not allow crossed limits.
    const double k = std::max(lowest, std::min(s, highest));
    copy.fontSize = fontSize * k;
    copy.width = width * k;
    copy.minimumHeight = box.height() * k;
    // Scaled text may wrap or round differently, so the position uses the height as laid out
    // again, not box.height() * k.
    const double scaledHeight = copy.frame().height();
    copy.position = {handle.movesLeftEdge() ? anchor.x() - copy.width : anchor.x(),
                     handle.movesTopEdge() ? anchor.y() - scaledHeight : anchor.y()};
    return copy;
}

void TextAnnotation::draw(QPainter& painter) const { layout().frame.draw(painter, position, colour.ink(painter)); }
