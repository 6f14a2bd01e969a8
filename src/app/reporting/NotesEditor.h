#pragma once

#include <QPlainTextEdit>

#include <functional>

// The report's notes: plain text with undo that never grows past a limit of
// Unicode scalar values. An edit that would (typing, a paste, a drop, an
// input method's commit) is refused whole, the text stays as it was, and
// onRefused is told.
class NotesEditor : public QPlainTextEdit {
public:
    explicit NotesEditor(qsizetype limit, QWidget* parent = nullptr);

    std::function<void()> onRefused;

    // Unicode scalar values in text: a character of several scalars counts
    // as several.
    static qsizetype scalarCount(QStringView text);
    // What inserting text adds, in the same count: a pasted CR LF becomes one
    // line break in the notes and counts once.
    static qsizetype insertedCount(QStringView text);
    // Whether replacing the selection by inserted keeps the text within the limit.
    bool accepts(QStringView inserted) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool refuses(QStringView inserted);

    const qsizetype m_limit;
};
