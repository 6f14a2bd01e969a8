/*
 * Paints a checkable button as a switch; QAbstractButton keeps the state and handles the input,
 * and each paint reads the state and palette afresh.
 */
#include "settings/SettingsSwitch.h"

#include <QPainter>

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const { return {36, 22}; }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.22f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : off);
    painter.drawRoundedRect(track, radius, radius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
    const double knob = track.height() - 4;
    // At 36 by 22 the track runs from x 1 to 35 and is 20 high, so the knob is 16 across, 2 in
    // from the track's edge: its centre is at x 11 when off and 25 when on.
    const QPointF centre(isChecked() ? track.right() - 2 - knob / 2 : track.left() + 2 + knob / 2, track.center().y());
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, knob / 2, knob / 2);
}
