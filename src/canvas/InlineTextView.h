#pragma once

#include "document/ArrowColour.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <memory>

class InlineTextHost;
class Pasteboard;
namespace ClipboardReader {
class Cancellation;
}

// The plain-text input of an inline edit. It keeps its text in a
// QTextDocument of its own, whose undo stack is the edit's typing history and
// never reaches the document's, and lays the text out and draws it with the
// document model's text frame, so the input and the committed text wrap
// alike at every zoom. Sizes are image pixels, drawn at the host's scale.
//
// Tab stays in the input (it types a tab; Shift+Tab does nothing), so an
// open edit never loses the keyboard to the window's focus chain. Screen
// readers see it as editable text (InlineTextAccessible).
class InlineTextView : public QWidget {
    Q_OBJECT

public:
    // How far the caret stays inside the input's edges, in canvas points, so
    // the edit box's frame, drawn on those edges, never hides it.
    static constexpr double caretInset = 3;

    // Cuts, copies and pastes through clipboard, which must outlive it.
    InlineTextView(InlineTextHost* host, Pasteboard& clipboard);
    // Stops a paste that still waits for another program.
    ~InlineTextView() override;

    QString text() const;
    // Replaces the whole text outside the typing history, which it clears.
    void setText(const QString& text);
    int cursorPosition() const { return m_cursor.position(); }
    int anchorPosition() const { return m_cursor.anchor(); }
    bool hasSelectedText() const { return m_cursor.hasSelection(); }
    void setCursorPosition(int position);
    // Selects from anchor to position (the cursor), each clamped to the text.
    void setSelection(int anchor, int position);
    // The typing history; QTextDocument's undo and redo availability.
    QTextDocument& typingHistory() { return m_document; }
    bool hasMarkedText() const { return !m_preedit.isEmpty(); }
    // Confirms an input-method composition in progress as typed text.
    void unmarkText();

    // The text's look, in image pixels.
    void setLook(double fontSize, ArrowColour colour, double width);
    double fontSize() const { return m_fontSize; }
    // The height the laid-out text takes, a new empty last line included.
    double usedHeight() const;

    // Replace the selection with text, when shouldChange allows it.
    void insertText(const QString& text);
    // Replaces the text from start to end, as typing would: within the length
    // limit and in the typing history. False when refused.
    bool replaceRange(int start, int end, const QString& replacement);
    // In the input's own coordinates: the box of the character at position,
    // and the position nearest to a point.
    QRectF characterRect(int position) const;
    int positionAt(QPointF widgetPoint) const;
    void undo();
    void redo();
    void cut();
    void copy() const;
    // The clipboard's text replaces the selection. Another program's is
    // asked for on a worker within limits and typed in when it comes, while
    // the input still shows; a failed read beeps.
    void paste();
    void selectAll();

    // Escape, or Control/Meta+Return: the user is done.
    std::function<void()> finish;
    // Asked before every change of the text: the length of the text it
    // replaces and the replacement.
    std::function<bool(int replacedLength, const QString& replacement)> shouldChange;
    std::function<void()> onTextChanged;

protected:
    // A pinch zooms the canvas while the input has focus.
    bool event(QEvent* event) override;
    // Tab and Shift+Tab reach keyPressEvent instead of moving the focus.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // A double click selects a word; a third click soon after, the line.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    InlineTextHost* host() const;
    // The shown text: the text with any composition at the cursor.
    QString shownText() const;
    int shownCursor() const;
    QLineF caretLine() const;
    bool moveCursor(QKeyEvent* event);
    // Applies an edit to the text when allowed; false when refused.
    bool edit(int replacedLength, const QString& replacement, const std::function<void()>& change);
    void changed();
    // Repaints after the cursor or the selection moved.
    void cursorMoved();
    // Tells assistive technology what changed since it was last told.
    void announce();

    QTextDocument m_document;
    QTextCursor m_cursor;
    QString m_preedit;
    double m_fontSize = 32;
    ArrowColour m_colour = ArrowColour::red;
    double m_width = 320;
    // What assistive technology was last told.
    QString m_announcedText;
    int m_announcedCursor = 0;
    int m_announcedAnchor = 0;
    // What cut, copy and paste go through.
    Pasteboard& m_clipboard;
    // Stops the paste that waits for another program, if one does.
    std::shared_ptr<ClipboardReader::Cancellation> m_pasting;
    // When and where the last double click was, for a third click.
    QElapsedTimer m_doubleClicked;
    QPointF m_doubleClickPoint;
    // The pressed button selected a word or a line: moves keep it.
    bool m_selectedByClicks = false;
};
