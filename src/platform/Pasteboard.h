#pragma once

#include <QObject>

class QClipboard;
class QMimeData;

// The desktop clipboard (X11's CLIPBOARD selection) with the change counter
// that X11 lacks: it rises once for each change made by another program (the
// XFixes notifications behind QClipboard::changed) and exactly once for each
// of our own writes.
class Pasteboard : public QObject {
public:
    // The application's clipboard, made on first use; it goes with the
    // application's QClipboard.
    static Pasteboard& general();

    qint64 changeCount() const { return m_changeCount; }

    // Replaces the clipboard's contents by data, which it takes over. Returns
    // whether the clipboard accepted it: the selection is ours afterwards.
    bool write(QMimeData* data);

private:
    explicit Pasteboard(QClipboard* clipboard);

    // Whether the clipboard took the write of written: on X11, whether the
    // selection is ours.
    bool holds(const QMimeData* written) const;

    QClipboard* m_clipboard;
    qint64 m_changeCount = 0;
    // Set while our own write runs, whose change is counted by write() alone.
    bool m_writing = false;
};
