#pragma once

#include "hotkeys/CaptureAction.h"

#include <QList>

class QAction;
class QMenuBar;

// What the editor session asks of the controllers around it, each answered
// by the one that knows. They sit here, at the top of the application,
// because the session's folder and theirs include nothing of each other.

// The capture controller's: whether a benchmark runs, and whether an area
// selection is open.
class CaptureActivity {
public:
    virtual bool benchmarkRunning() const = 0;
    virtual bool selecting() const = 0;

protected:
    ~CaptureActivity() = default;
};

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
