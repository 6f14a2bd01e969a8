/*
 * Presents the inline text editor to assistive technology as an editable, multi-line text.
 * installFactory() has to run before Qt is asked for the view's interface; the factory then
 * creates this object, and interface_cast() hands out its text and editing sides. Nothing is
 * stored here: queries read the view's current state and edits go through the view.
 */
#include "canvas/InlineTextAccessible.h"

#include "canvas/InlineTextView.h"

#include <algorithm>

namespace {

// Returning null for other classes lets Qt go on to the other factories.
QAccessibleInterface* inlineTextFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(InlineTextView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<InlineTextView*>(object);
    return view ? new InlineTextAccessible(view) : nullptr;
}

} // namespace

InlineTextAccessible::InlineTextAccessible(InlineTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void InlineTextAccessible::installFactory() {
    // The initializer of a local static runs once, so calling this again installs nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(inlineTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

InlineTextView* InlineTextAccessible::view() const { return static_cast<InlineTextView*>(widget()); }

// The casts matter because the result is a void pointer: each interface is a separate base with
// its own address, and the caller reads the pointer as exactly the type it asked for.
void* InlineTextAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State InlineTextAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString InlineTextAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) return view()->text();
    return QAccessibleWidget::text(kind);
}

// The view has at most one selection, at index 0; otherwise both offsets stay 0. The anchor may
// lie after the cursor when text was selected backwards, so anchor 8 and cursor 3 are reported as
// 3 to 8.
void InlineTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !view()->hasSelectedText()) return;
    *startOffset = std::min(view()->anchorPosition(), view()->cursorPosition());
    *endOffset = std::max(view()->anchorPosition(), view()->cursorPosition());
}

int InlineTextAccessible::selectionCount() const { return view()->hasSelectedText() ? 1 : 0; }

void InlineTextAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

// Sets the cursor to the position it already has, so that it does not move.
void InlineTextAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) view()->setCursorPosition(view()->cursorPosition());
}

void InlineTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) view()->setSelection(startOffset, endOffset);
}

int InlineTextAccessible::cursorPosition() const { return view()->cursorPosition(); }

void InlineTextAccessible::setCursorPosition(int position) { view()->setCursorPosition(position); }

QString InlineTextAccessible::text(int startOffset, int endOffset) const {
    const QString whole = view()->text();
    // Offsets come from outside and are clamped first. Clamping the end from start upwards keeps
    // the length from going negative, which mid() could take as "to the end". For "hello", 2 to -1
    // gives "llo" and 4 to 2 gives an empty string.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, whole.size());
    // An end of -1 means the end of the text.
    const qsizetype end = endOffset < 0 ? whole.size() : std::clamp<qsizetype>(endOffset, start, whole.size());
    return whole.mid(start, end - start);
}

int InlineTextAccessible::characterCount() const { return int(view()->text().size()); }

QRect InlineTextAccessible::characterRect(int offset) const {
    const QRectF box = view()->characterRect(offset);
    // Assistive technology expects screen coordinates in whole pixels; the aligned rectangle
    // rounds outwards so that it still covers the whole character.
    return QRectF(view()->mapToGlobal(box.topLeft()), box.size()).toAlignedRect();
}

int InlineTextAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = view()->mapFromGlobal(point);
    // A point outside the view belongs to no character, which is reported as -1 instead of the
    // nearest position.
    if (!view()->rect().contains(local)) return -1;
    return view()->positionAt(local);
}

void InlineTextAccessible::scrollToSubstring(int, int) {}

// Reports the whole text as a single run without attributes, whatever the offset asked about.
QString InlineTextAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void InlineTextAccessible::deleteText(int startOffset, int endOffset) {
    view()->replaceRange(startOffset, endOffset, {});
}

// An insertion is a replacement of the empty range at offset, so deleting, inserting and replacing
// all take the same path through replaceRange().
void InlineTextAccessible::insertText(int offset, const QString& text) { view()->replaceRange(offset, offset, text); }

void InlineTextAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    view()->replaceRange(startOffset, endOffset, text);
}
