#pragma once

#include <QAccessibleWidget>

class InlineTextView;

// The inline text input as assistive technology sees it: an editable,
// multi-line text whose characters, caret and selection can be read and
// whose text can be changed, within the input's length limit and in its
// typing history, as typing would.
class InlineTextAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit InlineTextAccessible(InlineTextView* view);

    // Makes Qt's accessibility use this for every InlineTextView; once per
    // process, later calls do nothing.
    static void installFactory();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    // Offsets are UTF-16 positions in the input's text.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    // In screen coordinates.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    // The whole input is always on screen with its box.
    void scrollToSubstring(int startIndex, int endIndex) override;
    // Plain text: one run without attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    InlineTextView* view() const;
};
