#include "app/reporting/NotesEditor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

NotesEditor::NotesEditor(qsizetype limit, QWidget* parent) : QPlainTextEdit(parent), m_limit(limit) {
    setUndoRedoEnabled(true);
}

qsizetype NotesEditor::scalarCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // A surrogate pair is one scalar; a lone surrogate counts as one too.
        if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) ++index;
        ++count;
    }
    return count;
}

qsizetype NotesEditor::insertedCount(QStringView text) {
    qsizetype pairs = 0;
    for (qsizetype index = 0; index + 1 < text.size(); ++index)
        if (text[index] == u'\r' && text[index + 1] == u'\n') ++pairs;
    return scalarCount(text) - pairs;
}

bool NotesEditor::accepts(QStringView inserted) const {
    // The document's line breaks and the selection's paragraph separators
    // are one scalar each, as the line feed they stand for.
    const QTextCursor cursor = textCursor();
    const qsizetype after =
        scalarCount(document()->toPlainText()) - scalarCount(cursor.selectedText()) + insertedCount(inserted);
    return after <= m_limit;
}

bool NotesEditor::refuses(QStringView inserted) {
    if (isReadOnly() || accepts(inserted)) return false;
    if (onRefused) onRefused();
    return true;
}

void NotesEditor::keyPressEvent(QKeyEvent* event) {
    // Only keys that insert text can make it longer; the rest (moving,
    // deleting, shortcuts) pass.
    const QString text = event->text();
    const bool inserts = !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                         (text.front().isPrint() || text == u"\r" || text == u"\n" || text == u"\t");
    if (inserts && refuses(text == u"\r" ? QStringLiteral("\n") : text)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NotesEditor::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        // The commit replaces the selection, or its own range when it gives one.
        QTextCursor cursor = textCursor();
        qsizetype removed = scalarCount(cursor.selectedText());
        if (event->replacementLength() > 0) {
            cursor.setPosition(cursor.position() + event->replacementStart());
            cursor.setPosition(cursor.position() + event->replacementLength(), QTextCursor::KeepAnchor);
            removed = scalarCount(cursor.selectedText());
        }
        const qsizetype after = scalarCount(document()->toPlainText()) - removed + insertedCount(event->commitString());
        if (!isReadOnly() && after > m_limit) {
            if (onRefused) onRefused();
            // The preedit goes with the refused commit.
            QInputMethodEvent cleared;
            QPlainTextEdit::inputMethodEvent(&cleared);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void NotesEditor::insertFromMimeData(const QMimeData* source) {
    // Pastes and drops both arrive here; only the plain text is ever taken.
    if (!source || !source->hasText()) return;
    if (refuses(source->text())) return;
    insertPlainText(source->text());
}
