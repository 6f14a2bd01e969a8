/*
 * Holds windows through QPointer, so a destroyed one turns null: all skips it and the next add
 * drops it from the list.
 */
#include "capture/OwnWindows.h"

void OwnWindows::add(QWidget& window) {
    m_others.removeIf([](const QPointer<QWidget>& made) { return made.isNull(); });
    if (!m_others.contains(&window)) m_others.append(&window);
}

QList<QWidget*> OwnWindows::all() const {
    QList<QWidget*> windows;
    if (m_editor) windows.append(m_editor);
    for (const QPointer<QWidget>& window : m_others)
        if (window) windows.append(window);
    return windows;
}
