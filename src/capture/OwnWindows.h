#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// Our top-level windows that a capture hides or keeps in the picture: the
// editor window and the others the application shows (Settings, the
// problem report, the tracker connection). Each is registered where it is made, and one that goes
// drops out. The root owns the one registry and hands it down. Main thread
// only.
class OwnWindows {
public:
    // The editor window, the first of ours: a capture that keeps our windows
    // in the picture hides it once it has read the screen. The self-capture
    // verification puts a window of its own in its place.
    void setEditor(QWidget* window) { m_editor = window; }
    QWidget* editor() const { return m_editor; }
    // Another window of ours.
    void add(QWidget& window);
    // The editor window first, then the others that still exist, in the
    // order they were made.
    QList<QWidget*> all() const;

private:
    QPointer<QWidget> m_editor;
    QList<QPointer<QWidget>> m_others;
};
