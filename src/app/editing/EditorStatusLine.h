#pragma once

#include <QPointer>
#include <QString>

class QLabel;

// The editor's status line and the one writer of its label. What it shows is
// kept with the kind of sentence it is, so that whoever decides by it asks
// the kind, never the wording. Main thread only.
class EditorStatusLine {
public:
    enum class Kind {
        // A sentence of its own: a result, a failure, a notice.
        message,
        // The document's size and zoom, which every refresh writes.
        readout,
        // Open Image… reads its file.
        opening,
    };
    // What the line shows.
    struct Shown {
        QString text;
        Kind kind = Kind::message;
    };

    // Makes the label, which the editor window takes once it is built.
    EditorStatusLine();

    QLabel* label() const;
    const Shown& shown() const { return m_shown; }
    // A readout leaves a held line alone.
    void show(Shown shown);
    // Adds to what the line shows, which keeps its kind.
    void append(const QString& more);
    // While a paste waits for another program the line says so, and the
    // refreshes' readouts leave it.
    bool held() const { return m_held; }
    void setHeld(bool held) { m_held = held; }

private:
    void write(Shown shown);

    QPointer<QLabel> m_label;
    Shown m_shown;
    bool m_held = false;
};
