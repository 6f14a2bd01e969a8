/*
 * Limits the label's width and shortens the text anew at each paint, so the shown part follows the
 * current width.
 */
#include "settings/ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString& text, int maximumWidth, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), m_mode(mode) {
    setTextFormat(Qt::PlainText);
    setMaximumWidth(maximumWidth);
}

QSize ElidedLabel::sizeHint() const {
    const QSize whole = QLabel::sizeHint();
    return {qMin(whole.width(), maximumWidth()), whole.height()};
}

// Keeps layouts from squeezing the label below its hint: a text 400 wide with a maximum of 260
// asks for 260 in both.
QSize ElidedLabel::minimumSizeHint() const { return sizeHint(); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), m_mode, contentsRect().width());
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}
