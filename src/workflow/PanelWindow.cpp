#include "workflow/PanelWindow.h"

#include <QApplication>
#include <QWidget>

namespace PanelWindow {

void show(QWidget& panel) {
    panel.show();
    // A window is made at the top of the stacking order, above an open menu;
    // the menu goes back over it, its submenu last.
    QWidget* const active = QApplication::activePopupWidget();
    if (!active) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != active && window->windowType() == Qt::Popup && window->isVisible()) window->raise();
    active->raise();
}

} // namespace PanelWindow
