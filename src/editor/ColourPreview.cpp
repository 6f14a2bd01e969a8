/*
 * Places and paints the chip that describes a sampled colour, and makes the pipette cursor. The
 * caller gets a rectangle from chipRect and hands it to drawChip, which takes its wording from
 * chipTexts. These three keep nothing between calls; eyedropperCursor keeps the cursors it has
 * made.
 */
#include "editor/ColourPreview.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <map>

namespace ColourPreview {

namespace {

constexpr double offset = 22;
constexpr double inset = 4;
// Relative to the chip's top left. It ends at 40, which leaves 8 before the text column at 48.
constexpr QRectF swatch{8, 8, 32, 32};

} // namespace

QRectF chipRect(QPointF p, const QRectF& visible) {
    const double width = chipSize.width();
    const double height = chipSize.height();
    double x = p.x() + offset;
    // With a visible right edge of 800 and the pointer at 700, the chip would end at 874, beyond
    // 796, so it flips to 700 - 152 - 22 = 526.
    if (visible.right() - inset < x + width) x = p.x() - width - offset;
    double y = p.y() + offset;
    if (visible.bottom() - inset < y + height) y = p.y() - height - offset;
    // The flipped place may still stick out, so it is clamped. The near edge is applied last and
    // wins when the visible area is too small for the chip and both insets.
    x = std::max(visible.left() + inset, std::min(visible.right() - width - inset, x));
    y = std::max(visible.top() + inset, std::min(visible.bottom() - height - inset, y));
    return {x, y, width, height};
}

std::pair<QString, QString> chipTexts(const std::optional<SampledColour>& colour, bool unavailable) {
    const QString imageColour = QStringLiteral("Image colour");
    if (!colour) return {unavailable ? QStringLiteral("Unavailable") : QStringLiteral("Preparing…"), imageColour};
    if (colour->alpha == 0) return {QStringLiteral("Transparent"), QStringLiteral("Nothing to copy")};
    if (colour->alpha == 255) return {colour->hexString(), QStringLiteral("Click to copy")};
    // Only partly transparent colours get here. The percent sign after %1 is literal text and
    // survives the substitution.
    return {colour->hexString(), QStringLiteral("Alpha %1% · click").arg(colour->alphaPercent())};
}

void drawChip(QPainter& painter, const QRectF& chip, const std::optional<SampledColour>& colour, bool unavailable) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor body = QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.98f);
    painter.setBrush(body);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.45f), 1));
    painter.drawRoundedRect(chip, 9, 9);

    const QRectF square = swatch.translated(chip.topLeft());
    painter.setPen(Qt::NoPen);
    // Sixteen squares of 8 fill the 32-unit swatch. They lie beneath the colour, so they show
    // through a translucent one and stay bare when there is no colour.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            painter.fillRect(QRectF(square.left() + column * 8, square.top() + row * 8, 8, 8),
                             (row + column) % 2 == 0 ? QColor(Qt::white) : QColor(Qt::lightGray));
    if (colour) painter.fillRect(square, QColor(colour->red, colour->green, colour->blue, colour->alpha));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.7f), 1));
    painter.drawRect(square);

    const auto [title, subtitle] = chipTexts(colour, unavailable);
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // Taking 52 from the width leaves 4 free at the right edge after the 48 at the left.
    painter.drawText(QRectF(chip.left() + 48, chip.top() + 8, chip.width() - 52, 16), Qt::AlignLeft | Qt::AlignTop,
                     title);
    QFont subtitleFont;
    subtitleFont.setPixelSize(10);
    painter.setFont(subtitleFont);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
    painter.drawText(QRectF(chip.left() + 48, chip.top() + 26, chip.width() - 52, 14), Qt::AlignLeft | Qt::AlignTop,
                     subtitle);
    painter.restore();
}

QCursor eyedropperCursor(double devicePixelRatio) {
    // One cursor per scale, made on first use, so the canvas and its checks
    // see the same cursor.
    static std::map<double, QCursor> made;
    if (const auto found = made.find(devicePixelRatio); found != made.end()) return found->second;
    // At ratio 2 this is 56 by 56 device pixels. Setting the ratio before the painter starts lets
    // the drawing below use 28-unit coordinates at any scale.
    QPixmap pixmap(QSize(28, 28) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline starts at the pipette's tip, the same point that is given as the hot spot at the
    // end; move both together.
    QPainterPath outline({3, 25});
    for (const QPointF point : {QPointF(5, 18), QPointF(15, 8), QPointF(12, 5), QPointF(15, 2), QPointF(18, 5)})
        outline.lineTo(point);
    outline.cubicTo({24, -1}, {30, 5}, {24, 11});
    for (const QPointF point : {QPointF(27, 14), QPointF(24, 17), QPointF(21, 14), QPointF(11, 24)})
        outline.lineTo(point);
    outline.closeSubpath();
    // The stroke is centred on the outline and the black fill then covers its inner half, leaving
    // a white rim 1.5 wide that stands out on dark images.
    painter.strokePath(outline, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(outline, Qt::black);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(7, 21), QPointF(17, 11));
    painter.end();
    return made.emplace(devicePixelRatio, QCursor(pixmap, 3, 25)).first->second;
}

} // namespace ColourPreview
