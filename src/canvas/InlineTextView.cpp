/*
 * Edits plain text held in a QTextDocument, while TextFrame does the wrapping, drawing and hit
 * testing. Typing, deleting, cutting, pasting and replaceRange go through edit, which asks
 * shouldChange first and reports through changed afterwards; undo and redo skip the question, and
 * setText neither asks nor calls onTextChanged. Positions are UTF-16 offsets into the document. A
 * composition stays apart in m_preedit and is joined to the text only for display until it is
 * confirmed. Frame geometry is in image pixels and meets widget points through the host's scale.
 */
#include "canvas/InlineTextView.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextAccessible.h"
#include "canvas/InlineTextHost.h"
#include "document/TextFrame.h"

#include "platform/Pasteboard.h"

#include <QAccessible>
#include <QApplication>
#include <QFutureWatcher>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocumentFragment>
#include <QtConcurrentRun>

#include <chrono>
#include <exception>
#include <optional>

namespace {

// The clipboard's text targets, best first: UTF-8, then Latin-1 (STRING).
const QList<QByteArray> textTypes{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"};
// More than the longest text a box takes, in any encoding.
constexpr qint64 textByteLimit = 64 * 1024;
constexpr std::chrono::seconds pastePatience{2};
constexpr std::chrono::seconds pasteDeadline{5};

QString textOf(const ClipboardReader::Item& item) {
    return item.target == "STRING" ? QString::fromLatin1(item.data) : QString::fromUtf8(item.data);
}

// As QClipboard::setText puts it: one item of plain text.
void writeText(Pasteboard& clipboard, const QString& text) {
    auto* item = new QMimeData;
    item->setText(text);
    clipboard.write(item);
}

// A text ending in a line break shows its new, empty last line.
QString measured(QString text) {
    // The space gives the layout something to place on the last line, so "a\n" is measured as "a\n
    // ". It never enters the document, which is why positionAt clamps its result to the real
    // length.
    if (text.endsWith(u'\n')) text.append(u' ');
    return text;
}

} // namespace

InlineTextView::InlineTextView(InlineTextHost* host, Pasteboard& clipboard)
    : QWidget(nullptr), m_cursor(&m_document), m_clipboard(clipboard) {
    // Joining a parent announces the widget to accessibility, which then
    // makes and keeps its interface; inside QWidget's constructor that would
    // be a plain widget's, so the input joins its host only now.
    InlineTextAccessible::installFactory();
    setParent(host);
    setAccessibleName(QStringLiteral("Annotation text on image"));
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    m_document.setUndoRedoEnabled(true);
}

InlineTextView::~InlineTextView() {
    // The read is told to stop but not waited for. Its watcher is a child of this widget and goes
    // with it, so no answer can arrive afterwards.
    if (m_pasting) m_pasting->cancel();
}

// The cast holds because the constructor joins the input to an InlineTextHost; any other parent
// would break it.
InlineTextHost* InlineTextView::host() const { return static_cast<InlineTextHost*>(parentWidget()); }

QString InlineTextView::text() const { return m_document.toPlainText(); }

void InlineTextView::setText(const QString& text) {
    // setPlainText clears the undo stack, so an undo cannot bring back the text that was here
    // before.
    m_document.setPlainText(text);
    m_cursor = QTextCursor(&m_document);
    m_cursor.movePosition(QTextCursor::End);
    update();
    announce();
}

void InlineTextView::setCursorPosition(int position) {
    // QTextCursor ignores a position outside the document, so without the clamp a call that is too
    // large would leave the cursor where it was.
    m_cursor.setPosition(std::clamp(position, 0, int(text().size())));
    cursorMoved();
}

void InlineTextView::setSelection(int anchor, int position) {
    const int length = int(text().size());
    // The first call drops any selection and sets the anchor, the second moves the cursor alone.
    // An anchor of 5 with a position of 2 therefore keeps its backward direction.
    m_cursor.setPosition(std::clamp(anchor, 0, length));
    m_cursor.setPosition(std::clamp(position, 0, length), QTextCursor::KeepAnchor);
    cursorMoved();
}

void InlineTextView::unmarkText() {
    if (m_preedit.isEmpty()) return;
    // The composition is emptied before it is inserted; otherwise the callbacks run by the
    // insertion would see it twice, as text and as composition.
    const QString composed = std::exchange(m_preedit, QString());
    insertText(composed);
}

void InlineTextView::setLook(double fontSize, ArrowColour colour, double width) {
    m_fontSize = fontSize;
    m_colour = colour;
    m_width = width;
    // Nothing laid out is stored: each query and each paint builds its own TextFrame from these
    // values, so a repaint is enough.
    update();
}

// The composition counts too, so the height follows what is on screen while the user is still
// composing.
double InlineTextView::usedHeight() const { return TextFrame(measured(shownText()), m_fontSize, m_width).height(); }

bool InlineTextView::edit(int replacedLength, const QString& replacement, const std::function<void()>& change) {
    // The callback gets enough to work out the new length before anything happens: replacing 3 of
    // 10 characters with 2 leaves 9. On a refusal change never runs, so the text and its history
    // stay as they are.
    if (shouldChange && !shouldChange(replacedLength, replacement)) return false;
    change();
    changed();
    return true;
}

void InlineTextView::insertText(const QString& inserted) {
    const int replaced = m_cursor.selectionEnd() - m_cursor.selectionStart();
    // With a selection, QTextCursor removes it and inserts the new text as one step, so a single
    // undo brings the old text back.
    edit(replaced, inserted, [&] { m_cursor.insertText(inserted); });
}

bool InlineTextView::replaceRange(int start, int end, const QString& replacement) {
    const int length = int(text().size());
    start = std::clamp(start, 0, length);
    // The end is clamped against the start already clamped, so a reversed range becomes an empty
    // one: 7 to 4 in a text of 10 inserts at 7. The cursor moves only inside the change, so a
    // refusal keeps the user's selection.
    end = std::clamp(end, start, length);
    return edit(end - start, replacement, [&] {
        m_cursor.setPosition(start);
        m_cursor.setPosition(end, QTextCursor::KeepAnchor);
        if (replacement.isEmpty())
            m_cursor.removeSelectedText();
        else
            m_cursor.insertText(replacement);
    });
}

void InlineTextView::undo() {
    if (!m_document.isUndoAvailable()) return;
    // Passing the cursor lets the document move it to where the change was undone. The text
    // returns to a state it has already had, so shouldChange is not asked, but changed must still
    // be called here because edit is bypassed.
    m_document.undo(&m_cursor);
    changed();
}

void InlineTextView::redo() {
    if (!m_document.isRedoAvailable()) return;
    m_document.redo(&m_cursor);
    changed();
}

void InlineTextView::cut() {
    if (!m_cursor.hasSelection()) return;
    // Taken before the removal empties the selection, and written only if the removal was allowed,
    // so a refused cut leaves the clipboard alone. The fragment gives ordinary line breaks, where
    // selectedText would give paragraph separators.
    const QString selected = m_cursor.selection().toPlainText();
    if (edit(selected.size(), {}, [&] { m_cursor.removeSelectedText(); })) writeText(m_clipboard, selected);
}

void InlineTextView::copy() const {
    if (m_cursor.hasSelection()) writeText(m_clipboard, m_cursor.selection().toPlainText());
}

void InlineTextView::paste() {
    if (!m_clipboard.readsFromAnotherProgram()) {
        const QString pasted = m_clipboard.plainText();
        if (!pasted.isEmpty()) insertText(pasted);
        return;
    }
    // Qt would ask on the main thread, 5 s for each answer and without end
    // for an owner that sends a little at a time.
    if (m_pasting) m_pasting->cancel();
    // This paste's own token, shared with the reader and the handler below. A later paste cancels
    // it, and the handler then returns without touching m_pasting, which by that time belongs to
    // the later one.
    const auto cancellation = std::make_shared<ClipboardReader::Cancellation>();
    m_pasting = cancellation;
    const auto read = m_clipboard.reader(textTypes, {textByteLimit, pastePatience, pasteDeadline}, cancellation);
    auto* answer = new QFutureWatcher<std::optional<ClipboardReader::Item>>(this);
    connect(answer, &QFutureWatcherBase::finished, this, [this, answer, cancellation] {
        answer->deleteLater();
        if (cancellation->isCancelled() || !isVisible()) return;
        m_pasting.reset();
        std::optional<ClipboardReader::Item> item;
        try {
            // An exception thrown by the read on the worker comes out of result() here. An answer
            // that is missing or empty is no failure and changes nothing. Text that did come
            // replaces the selection as it is now, which may differ from the one at the time of
            // the request.
            item = answer->result();
        } catch (const std::exception&) {
            QApplication::beep();
            return;
        }
        if (item && !item->data.isEmpty()) insertText(textOf(*item));
    });
    // The future is set after the connection, so even a read that ends at once is reported.
    answer->setFuture(QtConcurrent::run(read));
}

void InlineTextView::selectAll() {
    m_cursor.select(QTextCursor::Document);
    cursorMoved();
}

void InlineTextView::changed() {
    update();
    announce();
    if (onTextChanged) onTextChanged();
}

void InlineTextView::cursorMoved() {
    update();
    announce();
}

void InlineTextView::announce() {
    const QString current = text();
    const int cursor = m_cursor.position();
    const int anchor = m_cursor.anchor();
    // The last told state moves on even while no assistive technology is active, so one that
    // starts later hears of new changes and not of everything typed before.
    const QString previous = std::exchange(m_announcedText, current);
    const int previousCursor = std::exchange(m_announcedCursor, cursor);
    const int previousAnchor = std::exchange(m_announcedAnchor, anchor);
    if (!QAccessible::isActive()) return;
    if (current != previous) {
        // Only the changed middle: a screen reader speaks what was typed.
        qsizetype start = 0;
        while (start < current.size() && start < previous.size() && current[start] == previous[start])
            ++start;
        // The common end is cut off as the common start was, but never past start, so the two
        // cannot overlap. From "helo" to "hello" the start stops at 3 and the ends at 3 and 4:
        // nothing removed, one "l" inserted at 3.
        qsizetype oldEnd = previous.size(), newEnd = current.size();
        while (oldEnd > start && newEnd > start && previous[oldEnd - 1] == current[newEnd - 1]) {
            --oldEnd;
            --newEnd;
        }
        QAccessibleTextUpdateEvent update(this, int(start), previous.mid(start, oldEnd - start),
                                          current.mid(start, newEnd - start));
        QAccessible::updateAccessibility(&update);
    }
    // Clearing a selection is reported as well, as a selection whose two ends are equal. A plain
    // caret move sends just the cursor event below.
    const bool selected = anchor != cursor, wasSelected = previousAnchor != previousCursor;
    if ((selected || wasSelected) && (anchor != previousAnchor || cursor != previousCursor)) {
        QAccessibleTextSelectionEvent selection(this, std::min(anchor, cursor), std::max(anchor, cursor));
        QAccessible::updateAccessibility(&selection);
    }
    if (cursor != previousCursor) {
        QAccessibleTextCursorEvent moved(this, cursor);
        QAccessible::updateAccessibility(&moved);
    }
}

QString InlineTextView::shownText() const {
    QString shown = text();
    if (!m_preedit.isEmpty()) shown.insert(m_cursor.position(), m_preedit);
    return shown;
}

// An index into shownText, not into the text: with the cursor at 3 and two characters being
// composed, the caret stands at 5. Use it only with a frame built from shownText.
int InlineTextView::shownCursor() const { return m_cursor.position() + int(m_preedit.size()); }

QLineF InlineTextView::caretLine() const {
    const QLineF line = TextFrame(measured(shownText()), m_fontSize, m_width).caretLine(shownCursor());
    const double scale = host()->scale();
    return {line.p1() * scale, line.p2() * scale};
}

QRectF InlineTextView::characterRect(int position) const {
    const TextFrame frame(measured(text()), m_fontSize, m_width);
    const QLineF from = frame.caretLine(position);
    const QLineF to = frame.caretLine(position + 1);
    // A character that ends its line reaches to where the next one starts
    // only on the same line.
    const double right = to.y1() == from.y1() && to.x1() > from.x1() ? to.x1() : from.x1();
    const double scale = host()->scale();
    return {QPointF(from.x1(), from.y1()) * scale, QPointF(right, from.y2()) * scale};
}

int InlineTextView::positionAt(QPointF widgetPoint) const {
    // The space added by measured gives the layout one position more than the text has: for "a\n"
    // a hit behind it could give 3, which is brought back to 2.
    const int position = TextFrame(measured(text()), m_fontSize, m_width).positionAt(widgetPoint / host()->scale());
    return std::clamp(position, 0, int(text().size()));
}

// False tells QWidget that the focus did not move, and it then hands the key to keyPressEvent.
bool InlineTextView::focusNextPrevChild(bool) { return false; }

bool InlineTextView::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (QWidget* canvas = host()->parentWidget()) {
        if (auto* scroll = CanvasScrollView::enclosing(canvas))
            scroll->magnify(*gesture, mapTo(canvas, gesture->position()));
    }
    // Accepted even when no scroll view was found, so the gesture does not travel further up.
    gesture->accept();
    return true;
}

void InlineTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double scale = host()->scale();
    const TextFrame frame(measured(shownText()), m_fontSize, m_width);
    if (m_cursor.hasSelection()) {
        const QLineF from = frame.caretLine(m_cursor.selectionStart());
        const QLineF to = frame.caretLine(m_cursor.selectionEnd());
        QPainterPath area;
        if (from.y1() == to.y1()) {
            area.addRect(QRectF(from.p1(), to.p2()));
        } else {
            // Over several lines the area has three parts: the first line from the selection's
            // start to the right edge, the full lines between, and the last line up to its end.
            // When the two lines touch, the middle part has no height.
            area.addRect(QRectF(from.p1(), QPointF(m_width, from.y2())));
            area.addRect(QRectF(QPointF(0, from.y2()), QPointF(m_width, to.y1())));
            area.addRect(QRectF(QPointF(0, to.y1()), to.p2()));
        }
        painter.save();
        painter.scale(scale, scale);
        painter.fillPath(area, palette().color(QPalette::Highlight).lighter(160));
        painter.restore();
    }
    // The painter is scaled, not the font or the width, so lines break at the same places at every
    // zoom. The caret is drawn after the restore, which keeps its pen and inset in widget points.
    painter.save();
    painter.scale(scale, scale);
    frame.draw(painter, {0, 0}, m_colour.ink(painter));
    painter.restore();
    if (hasFocus() && !m_cursor.hasSelection()) {
        // At a line's start or end the caret would lie on the frame's edge.
        // It takes the text's colour: in the frame's accent it would read as
        // a thicker edge.
        const QLineF caret = frame.caretLine(shownCursor());
        // In an input 640 points wide, a caret at 0 is drawn at 3 and one at 640 at 637. The inner
        // max keeps the upper bound from falling below the lower one in a very narrow input, which
        // std::clamp does not allow.
        const double x = std::clamp(caret.x1() * scale, caretInset, std::max(caretInset, width() - caretInset));
        painter.setPen(QPen(m_colour.ink(painter), 1.5));
        painter.drawLine(QLineF(x, caret.y1() * scale, x, caret.y2() * scale));
    }
}

void InlineTextView::keyPressEvent(QKeyEvent* event) {
    // The order of the tests matters: shortcuts and movement are tried before the key's text is
    // typed. A key event starts out accepted, so each early return also keeps the key from the
    // widgets above, and only the ignore at the end passes it on.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A composition in progress belongs to the input method.
    if (hasMarkedText() && (event->key() == Qt::Key_Escape || isReturn)) return;
    if (event->key() == Qt::Key_Escape ||
        (isReturn && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))) {
        // A copy: finishing closes the edit, which clears finish.
        if (const auto done = finish) done();
        // The edit may be closed by now and this input with it, so no member may be used after the
        // call.
        return;
    }
    if (event->matches(QKeySequence::Undo)) return undo();
    if (event->matches(QKeySequence::Redo)) return redo();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    if (moveCursor(event)) return cursorMoved();
    if (isReturn) return insertText(QStringLiteral("\n"));
    // Tab types a tab; Shift+Tab has nothing to do. Neither leaves the input.
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier)))
        return;
    if (event->key() == Qt::Key_Tab &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return insertText(QStringLiteral("\t"));
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        const bool back = event->key() == Qt::Key_Backspace;
        const bool byWord = event->modifiers() & Qt::ControlModifier;
        // The range is tried on a copy. At the very start or end of the text it stays empty, and
        // the key then changes nothing. An existing selection is removed as it is, with or without
        // Control.
        QTextCursor removal = m_cursor;
        if (!removal.hasSelection())
            removal.movePosition(back ? (byWord ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter)
                                      : (byWord ? QTextCursor::NextWord : QTextCursor::NextCharacter),
                                 QTextCursor::KeepAnchor);
        if (!removal.hasSelection()) return;
        m_cursor = removal;
        // The length is measured because one step can cover more than one unit: a character stored
        // as a surrogate pair counts 2.
        edit(m_cursor.selectionEnd() - m_cursor.selectionStart(), {}, [&] { m_cursor.removeSelectedText(); });
        return;
    }
    const QString typed = event->text();
    // Control characters, such as those some Control combinations carry, are not printable and are
    // left to the widgets above.
    if (!typed.isEmpty() && typed.at(0).isPrint()) return insertText(typed);
    event->ignore();
}

bool InlineTextView::moveCursor(QKeyEvent* event) {
    const auto mode = event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    QTextCursor::MoveOperation operation;
    switch (event->key()) {
    case Qt::Key_Left:
        operation =
            event->modifiers() & Qt::ControlModifier ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter;
        break;
    case Qt::Key_Right:
        operation = event->modifiers() & Qt::ControlModifier ? QTextCursor::NextWord : QTextCursor::NextCharacter;
        break;
    case Qt::Key_Home:
        operation = QTextCursor::StartOfLine;
        break;
    case Qt::Key_End:
        operation = QTextCursor::EndOfLine;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Lines are the text frame's, not the QTextDocument's.
        const QLineF caret = caretLine();
        // One line height up or down from the caret's middle lands in the middle of the
        // neighbouring line: for a caret from 40 to 80, Up asks at 20 and Down at 100. Both
        // caretLine and positionAt work in widget points, so no conversion is needed.
        const double step = (caret.y2() - caret.y1()) * (event->key() == Qt::Key_Up ? -1 : 1);
        m_cursor.setPosition(positionAt(QPointF(caret.x1(), (caret.y1() + caret.y2()) / 2 + step)), mode);
        return true;
    }
    default:
        return false;
    }
    m_cursor.movePosition(operation, mode);
    return true;
}

void InlineTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Each event brings the whole composition, so it replaces the old one; an empty string ends
    // it. This comes before the commit below, so the committed text is not shown beside the
    // composition it came from.
    m_preedit = event->preeditString();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        QTextCursor replaced = m_cursor;
        if (event->replacementLength() > 0) {
            // The start is relative to the cursor: with the cursor at 10, a start of -3 and a
            // length of 3 select 7 to 10, which insertText then replaces.
            replaced.setPosition(m_cursor.position() + event->replacementStart());
            replaced.setPosition(replaced.position() + event->replacementLength(), QTextCursor::KeepAnchor);
            m_cursor = replaced;
        }
        insertText(event->commitString());
    }
    update();
    // A composition changes the shown text and its height without touching the document, so
    // listeners are told even when nothing was committed.
    if (onTextChanged) onTextChanged();
}

QVariant InlineTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QLineF caret = caretLine();
        // The caret is a line without width; one more point makes it a rectangle that is not
        // empty. It includes the composition, while the text and positions reported below leave it
        // out.
        return QRectF(caret.p1(), caret.p2()).adjusted(0, 0, 1, 0);
    }
    case Qt::ImSurroundingText:
        // The whole text is given, so the cursor and anchor below can be plain document positions
        // with no offset to subtract.
        return text();
    case Qt::ImCursorPosition:
        return m_cursor.position();
    case Qt::ImAnchorPosition:
        return m_cursor.anchor();
    case Qt::ImCurrentSelection:
        return m_cursor.selection().toPlainText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void InlineTextView::mousePressEvent(QMouseEvent* event) {
    // The check wants host coordinates, hence mapToParent. An ignored press goes to the host,
    // which ignores it too, and so arrives at the canvas.
    if (host()->leavesToCanvas(mapToParent(event->position()))) return event->ignore();
    setFocus(Qt::MouseFocusReason);
    // Confirmed before any hit test, because positionAt lays out the text without the composition
    // and would be off by its width.
    unmarkText();
    const bool third = m_doubleClicked.isValid() && m_doubleClicked.elapsed() < QApplication::doubleClickInterval() &&
                       (event->position() - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    // Every press handled here ends the wait, so one double click leads to at most one line
    // selection.
    m_doubleClicked.invalidate();
    m_selectedByClicks = third;
    if (third) {
        // The third click of a quick series selects the line, its break left out.
        m_cursor.setPosition(positionAt(event->position()));
        // A block is the text between two line breaks, so a line that wraps is selected across all
        // its rows.
        m_cursor.movePosition(QTextCursor::StartOfBlock);
        m_cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        return cursorMoved();
    }
    m_cursor.setPosition(positionAt(event->position()),
                         event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    cursorMoved();
}

void InlineTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (host()->leavesToCanvas(mapToParent(event->position()))) return event->ignore();
    m_doubleClicked.start();
    m_doubleClickPoint = event->position();
    m_selectedByClicks = true;
    // WordUnderCursor works from the cursor's position, so the cursor goes to the click first.
    m_cursor.setPosition(positionAt(event->position()));
    m_cursor.select(QTextCursor::WordUnderCursor);
    cursorMoved();
}

void InlineTextView::mouseMoveEvent(QMouseEvent* event) {
    // A word or line the clicks selected stays while the hand shakes.
    if (!(event->buttons() & Qt::LeftButton) || m_selectedByClicks) return;
    // The press set the anchor, or kept the earlier one with Shift, so the selection runs from
    // there to the pointer in either direction.
    m_cursor.setPosition(positionAt(event->position()), QTextCursor::KeepAnchor);
    cursorMoved();
}
