#include "settings/MenuDotsButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

MenuDotsButton::MenuDotsButton(QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("•••"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void MenuDotsButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Without the menu feature the style draws no arrow; a style sheet that
    // hid it instead would fix the button's palette at the one of its polish.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
