/*
 * Paints a checkable tool button by hand, without the style's own button drawing. Each paint reads
 * the checked state, the palette and the screen's pixel ratio anew and renders the symbol from
 * them, so no stored image can go stale.
 */
#include "editor/ToolRailButton.h"

#include "editor/Symbols.h"

#include <QPainter>

namespace {

constexpr int side = 32;
constexpr int symbolSide = 18;

} // namespace

ToolRailButton::ToolRailButton(const QString& symbol, const QString& title, QWidget* parent)
    : QToolButton(parent), m_symbol(symbol) {
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedSize(side, side);
    setToolTip(title);
    setAccessibleName(title);
    // A click leaves the keyboard focus with the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    // A check is a repaint: the plate and the symbol's ink follow the state.
    connect(this, &QToolButton::toggled, this, qOverload<>(&QWidget::update));
}

void ToolRailButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    if (isChecked()) {
        QColor plate = accent;
        plate.setAlphaF(0.18f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        // The plate is drawn 32 wide and 30 high, one less at the top and bottom.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 7, 7);
    }
    const QColor ink = isChecked() ? accent : palette().color(QPalette::WindowText);
    const QImage image = Symbols::image(m_symbol, QSize(symbolSide, symbolSide), ink, devicePixelRatioF());
    // Leaves (32 - 18) / 2 = 7 on each side of the symbol.
    const QPointF origin((width() - symbolSide) / 2.0, (height() - symbolSide) / 2.0);
    painter.drawImage(origin, image);
}
