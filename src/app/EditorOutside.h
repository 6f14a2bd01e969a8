#pragma once

#include "hotkeys/CaptureAction.h"

#include <QList>

class QAction;
class QMenuBar;

// What the editor session asks of the shell, which answers. It sits here, at
// the top of the application, because the session's folder and the shell's
// include nothing of each other; the captures' status is the capture road's
// CaptureStatus.

// The shell's: the main menu the editor window shows, every item of the
// main and tray menus (which the editor validates), and the one item of a
// capture action (for the toolbar's capture menu).
class EditorMenus {
public:
    virtual QMenuBar* menuBar() const = 0;
    virtual QList<QAction*> menuItems() const = 0;
    virtual QAction* captureItem(CaptureAction action) const = 0;

protected:
    ~EditorMenus() = default;
};
