/*
 * Drives the inline text edit through a canvas widget with synthetic keys, presses, input method
 * events and accessibility calls, then checks the draft, the document and its undo history. A
 * press with the text tool makes the canvas call onEditText, which opens the editor. Keys change
 * the draft that canvas.editingText() returns, and the document takes the result when the edit
 * ends. Most checks run on a canvas that is not shown; a derived fixture shows it where real
 * keyboard focus matters.
 */
#include "canvas/InlineTextEditing.h"

#include "platform/Pasteboard.h"

#include "CanvasTestDocuments.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPalette>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace CanvasTestDocuments;

namespace {

// The members are public because the endings further down are lambdas outside the class that use
// key(), canvas and editing.
class InlineText : public testing::Test {
public:
    InlineText() {
        canvas.resize(600, 500);
        canvas.setDocument(document);
        canvas.beep = [this] { ++beeps; };
        canvas.onEditText = [this](const TextAnnotation& text, bool isNew) { editing.begin(text, isNew); };
        canvas.onFinishTextEditing = [this] { editing.end(); };
        // Passing false drops the draft. setDocument() is about to swap the document, and text
        // begun on the old one must reach neither.
        canvas.onWillReplaceDocument = [this] { editing.end(false); };
    }

    InlineTextView* input() const { return editing.editor()->input(); }
    // Sends one click per UTF-16 unit. A line break goes as the Return key without text, any other
    // character as text with key code 0, so no key mapping is needed: "a\nb" becomes the text a,
    // Return, the text b.
    void type(const QString& characters) {
        for (const QChar c : characters) {
            const int key = c == u'\n' ? Qt::Key_Return : 0;
            QTest::sendKeyEvent(QTest::KeyAction::Click, input(), Qt::Key(key), c == u'\n' ? QString() : QString(c),
                                Qt::NoModifier);
        }
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(input(), Qt::Key(key), modifiers); }
    // Puts text on the clipboard the edits were given.
    void offer(const QString& text) {
        auto* item = new QMimeData;
        item->setText(text);
        ASSERT_TRUE(clipboard->write(item));
    }
    // The tool has to be chosen before the press, because beginDrag() opens a new text under the
    // text tool.
    void placeNewText(QPointF p = {50, 50}) {
        canvas.setTool(CanvasTool::text);
        canvas.beginDrag(p);
        ASSERT_TRUE(editing.editor());
    }

    // The order of these members matters: editing is built from the canvas and the clipboard, so
    // it is declared after both and destroyed before them.
    std::shared_ptr<CaptureDocument> document = blank(400, 300);
    CanvasView canvas;
    const std::unique_ptr<Pasteboard> clipboard = Pasteboard::makePrivate();
    InlineTextEditing editing{&canvas, *clipboard};
    int beeps = 0;
};

// The undone arrow leaves one step to redo. Recording a new step would discard it, so canRedo()
// staying true shows that the empty edit never touched the history.
TEST_F(InlineText, PlacingAndEndingWithoutTypingLeavesTheHistoryAlone) {
    ASSERT_TRUE(document->addArrow(arrow({1, 1}, {90, 90})));
    document->undo();
    placeNewText();
    EXPECT_EQ(editing.editor()->host()->parentWidget(), &canvas);
    EXPECT_EQ(input()->parentWidget(), editing.editor()->host());
    key(Qt::Key_Escape);
    EXPECT_FALSE(editing.editor());
    EXPECT_FALSE(document->canUndo());
    EXPECT_TRUE(document->canRedo());
    EXPECT_TRUE(document->annotations().isEmpty());
    EXPECT_FALSE(canvas.editingText());
    EXPECT_EQ(canvas.tool(), CanvasTool::select);
}

// Return alone breaks the line, while Ctrl+Return ends the edit. However many keys were typed, the
// document gains a single history step.
TEST_F(InlineText, TypingWithALineBreakCommitsOneAddText) {
    placeNewText();
    type(QStringLiteral("a\nb"));
    EXPECT_TRUE(document->annotations().isEmpty()) << "typing reaches only the draft";
    EXPECT_EQ(canvas.editingText()->text, QStringLiteral("a\nb"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(document->texts().size(), 1);
    EXPECT_EQ(document->texts()[0].text, QStringLiteral("a\nb"));
    EXPECT_EQ(document->history().size(), 1);
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Add Text"));
    EXPECT_TRUE(canvas.selectedIDs().isEmpty()) << "the edit ends on the select tool with nothing selected";
}

// The height is read straight after the key with no wait for a later layout, so growth that was
// put off would fail here.
TEST_F(InlineText, ANewLineGrowsTheInputAtOnce) {
    placeNewText();
    type(QStringLiteral("a"));
    const int before = input()->height();
    type(QStringLiteral("\n"));
    EXPECT_GT(input()->height(), before);
}

// One Ctrl+Z takes back all three characters, since the input groups them into one step of its own
// history, apart from the document's.
TEST_F(InlineText, TypingUndoStaysInTheInput) {
    placeNewText();
    type(QStringLiteral("abc"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(input()->text(), QString());
    EXPECT_FALSE(document->canUndo());
}

TEST_F(InlineText, ClearingAnExistingBoxDeletesIt) {
    const TextAnnotation stored = text({40, 40}, QStringLiteral("Note"));
    ASSERT_TRUE(document->addText(stored));
    canvas.select<TextAnnotation>(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    ASSERT_TRUE(editing.editor());
    // The caret opens after the last of the four letters, which is why four Backspaces empty the
    // box.
    EXPECT_EQ(input()->cursorPosition(), 4);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Backspace);
    // Two spaces remain in the draft, so a box holding nothing but white space counts as cleared.
    // The stored box stays unchanged until Escape ends the edit.
    type(QStringLiteral("  "));
    EXPECT_EQ(document->texts()[0], stored);
    key(Qt::Key_Escape);
    EXPECT_TRUE(document->texts().isEmpty());
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Delete Text"));
}

// The limit is 4000 characters. With "ab" typed, pasting 3999 would make 4001 and is refused whole
// rather than cut short; pasting 3998 makes exactly 4000 and fits. One more typed character is
// then refused with a second beep.
TEST_F(InlineText, APastePastTheLimitBeepsAndInsertsNothing) {
    placeNewText();
    type(QStringLiteral("ab"));
    offer(QString(3999, u'x'));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input()->text(), QStringLiteral("ab"));
    EXPECT_EQ(beeps, 1);
    offer(QString(3998, u'x'));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input()->text().size(), 4000);
    EXPECT_EQ(beeps, 1);
    type(QStringLiteral("y"));
    EXPECT_EQ(input()->text().size(), 4000);
    EXPECT_EQ(beeps, 2);
}

// The edits cut, copy and paste through the clipboard they were given,
// never the desktop's.
TEST_F(InlineText, CutCopyAndPasteGoThroughTheClipboardGiven) {
    // A marker on the desktop's clipboard: a cut or copy that went there would overwrite it, and a
    // paste from there would insert it.
    QGuiApplication::clipboard()->setText(QStringLiteral("desktop"));
    placeNewText();
    type(QStringLiteral("abc"));
    input()->setSelection(0, 2);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->plainText(), QStringLiteral("ab"));
    input()->setSelection(1, 3);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->plainText(), QStringLiteral("bc"));
    EXPECT_EQ(input()->text(), QStringLiteral("a"));
    // The cut left the caret behind the "a", so the paste continues from there to give "agiven".
    offer(QStringLiteral("given"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input()->text(), QStringLiteral("agiven"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("desktop"));
}

// Text still being composed stays out of the draft, and the first Escape belongs to the
// composition, not the edit. Once the input method commits its string the draft receives it, and
// the second Escape ends the edit and stores the text.
TEST_F(InlineText, EscapeDuringACompositionKeepsTheEditOpen) {
    placeNewText();
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(input(), &composing);
    EXPECT_EQ(canvas.editingText()->text, QString());
    key(Qt::Key_Escape);
    ASSERT_TRUE(editing.editor());
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(input(), &committed);
    EXPECT_EQ(canvas.editingText()->text, QStringLiteral("你"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(editing.editor());
    ASSERT_EQ(document->texts().size(), 1);
    EXPECT_EQ(document->texts()[0].text, QStringLiteral("你"));
}

TEST_F(InlineText, ReplacingTheDocumentMidEditWritesToNeither) {
    const TextAnnotation stored = text({40, 40}, QStringLiteral("Note"));
    ASSERT_TRUE(document->addText(stored));
    canvas.select<TextAnnotation>(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    type(QStringLiteral(" more"));
    const auto next = blank(400, 300);
    canvas.setDocument(next);
    EXPECT_FALSE(editing.editor());
    EXPECT_EQ(document->texts()[0], stored);
    // The one step is the addText() above; the abandoned " more" added none.
    EXPECT_EQ(document->history().size(), 1);
    EXPECT_TRUE(next->annotations().isEmpty());
    EXPECT_FALSE(next->canUndo());
}

// Fills the document to its limit first, so the new text has no room. The edit must still close,
// report the loss once through onDropped and leave the history as it was, without a beep.
TEST_F(InlineText, TextTheDocumentRefusesEndsTheEditAndSaysSo) {
    for (int i = 0; i < CaptureDocument::maxAnnotations; ++i)
        ASSERT_TRUE(document->addArrow(arrow({1, 1}, {20.0, 20.0 + i % 50})));
    // Comparing the count with itself afterwards keeps the check independent of how many steps the
    // history retains.
    const qsizetype steps = document->history().size();
    QStringList dropped;
    editing.onDropped = [&dropped](const QString& message) { dropped.append(message); };
    placeNewText();
    type(QStringLiteral("kept"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(editing.editor()) << "a refused draft never keeps the edit open";
    EXPECT_FALSE(canvas.editingText());
    EXPECT_EQ(dropped, QStringList({"The text was not added: an image holds at most 2000 annotations."}));
    EXPECT_TRUE(document->texts().isEmpty());
    EXPECT_EQ(document->history().size(), steps);
    EXPECT_EQ(beeps, 0);
}

// How an edit ends: from its own keyboard, by a press on the canvas away
// from the box, or by a command that works on the document (copy, save).
struct Ending {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores.
    const char* name;
    std::function<void(InlineText&)> end;
};

class InlineTextEnding : public InlineText, public testing::WithParamInterface<Ending> {};

// Stores "trap", reopens it, types X and then undoes the addition underneath the open edit. The
// draft "trapX" now has no stored box to update, so ending the edit must add it anew under its old
// id instead of losing it.
TEST_P(InlineTextEnding, ABoxUndoneDuringItsEditIsAddedAgain) {
    placeNewText({40, 40});
    type(QStringLiteral("trap"));
    key(Qt::Key_Escape);
    ASSERT_EQ(document->texts().size(), 1);
    const TextAnnotation stored = document->texts()[0];
    canvas.select<TextAnnotation>(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    ASSERT_TRUE(editing.editor());
    type(QStringLiteral("X"));
    // The document's Undo, reached while the input did not have the keyboard.
    document->undo();
    // The undone box was selected, so the canvas has to let go of a selection that no longer
    // exists in the document.
    canvas.dropStaleSelection();
    ASSERT_TRUE(document->texts().isEmpty());

    GetParam().end(*this);
    EXPECT_FALSE(editing.editor());
    ASSERT_EQ(document->texts().size(), 1);
    EXPECT_EQ(document->texts()[0].id, stored.id);
    EXPECT_EQ(document->texts()[0].text, QStringLiteral("trapX"));
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Add Text"));
    // What the canvas shows is what the document exports.
    EXPECT_EQ(canvas.displayedAnnotations(), document->annotations());
}

INSTANTIATE_TEST_SUITE_P(Endings, InlineTextEnding,
                         testing::Values(Ending{"Escape", [](InlineText& t) { t.key(Qt::Key_Escape); }},
                                         Ending{"PressAway",
                                                [](InlineText& t) {
                                                    // Well away from the box placed at (40, 40), yet
                                                    // still inside the 600 by 500 canvas.
                                                    QTest::mouseClick(&t.canvas, Qt::LeftButton, {}, {380, 280});
                                                }},
                                         Ending{"Command", [](InlineText& t) { t.editing.end(true, true); }}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// The owner is asked at each attempt, so the same press that was refused opens an editor once the
// answer changes. A refusal makes no beep.
TEST_F(InlineText, NothingOpensWhileTheOwnerRefuses) {
    bool allowed = false;
    editing.mayBegin = [&allowed] { return allowed; };
    canvas.setTool(CanvasTool::text);
    canvas.beginDrag({50, 50});
    EXPECT_FALSE(editing.editor());
    EXPECT_FALSE(canvas.editingText());
    EXPECT_EQ(beeps, 0);
    allowed = true;
    canvas.beginDrag({50, 50});
    EXPECT_TRUE(editing.editor());
}

// At zoom 2 both width and height must double. If the words wrapped differently, the number of
// lines and so the height would change by another factor; the small tolerances allow for rounding
// to whole pixels.
TEST_F(InlineText, TheInputFollowsTheZoomWithoutRewrapping) {
    placeNewText({20, 40});
    type(QStringLiteral("several words that wrap over lines"));
    const QRect atOne = input()->geometry();
    const int heightAtOne = input()->height();
    canvas.setZoom(2);
    editing.editor()->updateLayout();
    // The host's frame follows the zoomed image while its bounds keep the document's pixel size,
    // so its contents can stay in image coordinates.
    EXPECT_EQ(editing.editor()->host()->frame(), canvas.imageRect());
    EXPECT_EQ(editing.editor()->host()->bounds().size(), document->pixelSize());
    EXPECT_NEAR(input()->width(), 2 * atOne.width(), 1);
    EXPECT_NEAR(input()->height(), 2 * heightAtOne, 2);
}

// The input lies over the box's right handle, so it receives the press first and has to pass it
// on. A single press both commits "Note!" and starts the resize.
TEST_F(InlineText, APressOnTheEditedTextsHandleReachesTheCanvas) {
    const TextAnnotation stored = text({40, 40}, QStringLiteral("Note"), 20, 120);
    ASSERT_TRUE(document->addText(stored));
    canvas.select<TextAnnotation>(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    type(QStringLiteral("!"));
    const QPointF handle = stored.handlePoint(TextResizeHandle::right);
    // The handle is in image coordinates: adding the image's corner gives canvas coordinates at
    // zoom 1, and mapFrom() turns those into the input's. One pixel to the left puts the press
    // inside the input instead of on its outer edge.
    const QPoint inInput = input()->mapFrom(&canvas, (canvas.imageRect().topLeft() + handle - QPointF(1, 0)).toPoint());
    QTest::mousePress(input(), Qt::LeftButton, {}, inInput);
    EXPECT_FALSE(editing.editor()) << "the press ended the edit";
    EXPECT_EQ(document->texts()[0].text, QStringLiteral("Note!"));
    ASSERT_TRUE(canvas.isDragging());
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::ResizeText>(*canvas.drag));
}

// The canvas shown in an active window, so the input really has the keyboard.
class ShownInlineText : public InlineText {
public:
    // The window must be active before the text is placed, because a widget gains the keyboard
    // focus only in an active window.
    void SetUp() override {
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas, TestSupport::stateDeadline));
        placeNewText({40, 40});
        ASSERT_TRUE(input()->hasFocus());
    }
};

// Qt normally uses Tab to move the focus to another widget; here it has to reach the text.
// Shift+Tab, which Qt reports as Backtab, neither types anything nor moves the focus.
TEST_F(ShownInlineText, TabTypesATabAndKeepsTheKeyboard) {
    type(QStringLiteral("ab"));
    key(Qt::Key_Tab);
    EXPECT_TRUE(input()->hasFocus());
    type(QStringLiteral("c"));
    EXPECT_EQ(input()->text(), QStringLiteral("ab\tc"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(input()->hasFocus());
    EXPECT_EQ(input()->text(), QStringLiteral("ab\tc"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(document->texts().size(), 1);
    EXPECT_EQ(document->texts()[0].text, QStringLiteral("ab\tc"));
}

// The caret as the canvas shows it: the pixels that change when the input
// loses the keyboard, with their columns in the input's coordinates.
struct Caret {
    // Stays -1 when no pixel differed, which the tests read as no caret drawn.
    int first = -1;
    int last = -1;
    QSet<QRgb> colours;
};

// Grabs the input's area with and without focus and compares the two pictures, so anything else in
// that area that changed with the focus would count as caret too. The focus is given back before
// returning.
Caret shownCaret(CanvasView& canvas, InlineTextView& input) {
    const QRect area(input.mapTo(&canvas, QPoint(0, 0)), input.size());
    const QImage focused = canvas.grab(area).toImage();
    canvas.setFocus();
    const QImage unfocused = canvas.grab(area).toImage();
    input.setFocus();
    Caret caret;
    for (int x = 0; x < focused.width(); ++x) {
        for (int y = 0; y < focused.height(); ++y) {
            if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
            // Columns are scanned from left to right, so the first hit fixes the left edge and
            // each later one moves the right edge along.
            if (caret.first < 0) caret.first = x;
            caret.last = x;
            caret.colours.insert(focused.pixel(x, y));
        }
    }
    return caret;
}

struct CaretCase {
    const char* name;
    QString text;
    // From the end of the text.
    int back;
};

class CaretPlacement : public ShownInlineText, public testing::WithParamInterface<CaretCase> {};

TEST_P(CaretPlacement, StaysInsideTheBoxFrame) {
    type(GetParam().text);
    // Left is pressed once per step back: "ab" with 2 puts the caret before the a.
    for (int i = 0; i < GetParam().back; ++i)
        key(Qt::Key_Left);
    const Caret caret = shownCaret(canvas, *input());
    ASSERT_GE(caret.first, 0) << "no caret drawn";
    // The frame's one-point line lies on the input's edges; one clear column
    // at least keeps the caret apart from it.
    EXPECT_GE(caret.first, 2);
    // Mirrors the left side: in an input 100 wide the frame is on column 99 and column 98 stays
    // clear, so the caret may reach column 97 at most.
    EXPECT_LE(caret.last, input()->width() - 3);
}

// Beside the frame's edge, a caret in the frame's accent would read as a
// thicker edge; it takes the text's colour instead.
class CaretColour : public ShownInlineText, public testing::WithParamInterface<ArrowColour::Case> {};

TEST_P(CaretColour, IsTheTextsColourInAnEmptyBox) {
    editing.editor()->applyStyle(ArrowColour(GetParam()), std::nullopt);
    const Caret caret = shownCaret(canvas, *input());
    ASSERT_GE(caret.first, 0) << "no caret drawn";
    // Comparing whole sets demands one exact colour, so a caret with blended edges or a second
    // tint fails as well.
    EXPECT_EQ(caret.colours, QSet<QRgb>{ArrowColour(GetParam()).color().rgba()});
    EXPECT_FALSE(caret.colours.contains(canvas.palette().color(QPalette::Highlight).rgba()));
}

INSTANTIATE_TEST_SUITE_P(Colours, CaretColour,
                         testing::Values(ArrowColour::red, ArrowColour::black, ArrowColour::green),
                         [](const testing::TestParamInfo<ArrowColour::Case>& info) {
                             // The colour's raw value serves as the test's name.
                             return ArrowColour(info.param).rawValue().toStdString();
                         });

// Three places where the caret stands at the left edge: an empty box, the empty second line after
// "ab" and a break, and before the first letter of "ab".
INSTANTIATE_TEST_SUITE_P(Carets, CaretPlacement,
                         testing::Values(CaretCase{"EmptyBox", QString(), 0},
                                         CaretCase{"LineStart", QStringLiteral("ab\n"), 0},
                                         CaretCase{"TextStart", QStringLiteral("ab"), 2}),
                         [](const testing::TestParamInfo<CaretCase>& info) { return std::string(info.param.name); });

// Asks the input's accessibility interface directly within the process, first reading and
// selecting, then editing. Edits made this way must obey the same draft, length limit and undo
// history as typed ones.
TEST_F(ShownInlineText, ScreenReadersSeeAnEditableText) {
    type(QStringLiteral("ab"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(input());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().focused);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Annotation text on image"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("ab"));

    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 2);
    EXPECT_EQ(text->text(0, 2), QStringLiteral("ab"));
    EXPECT_EQ(text->cursorPosition(), 2);
    // characterRect() answers in screen coordinates, hence the mapping of the input's own
    // rectangle before the two are compared.
    const QRect second = text->characterRect(1);
    EXPECT_GT(second.width(), 0);
    EXPECT_TRUE(QRect(input()->mapToGlobal(QPoint(0, 0)), input()->size()).contains(second));
    // A quarter of the width left of the centre is in the left half of the "b", where both the
    // character hit and the nearest caret position are 1.
    EXPECT_EQ(text->offsetAtPoint(second.center() - QPoint(second.width() / 4, 0)), 1);
    text->setSelection(0, 0, 1);
    EXPECT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 1));
    EXPECT_TRUE(input()->hasSelectedText());

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_TRUE(editable);
    // "ab" becomes "abc", then replacing the range from 0 up to 1 gives "Xbc". Deleting from 1 up
    // to 3 below leaves "X".
    editable->insertText(2, QStringLiteral("c"));
    editable->replaceText(0, 1, QStringLiteral("X"));
    EXPECT_EQ(canvas.editingText()->text, QStringLiteral("Xbc")) << "the draft follows";
    editable->deleteText(1, 3);
    EXPECT_EQ(input()->text(), QStringLiteral("X"));
    // One character plus 4000 is one over the limit, so the whole insertion is refused with a
    // beep.
    editable->insertText(0, QString(4000, u'x'));
    EXPECT_EQ(input()->text(), QStringLiteral("X")) << "the length limit holds";
    EXPECT_EQ(beeps, 1);
    // A single undo brings back the deleted "bc", so the refused insertion left no step of its own
    // in the history.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(input()->text(), QStringLiteral("Xbc")) << "in the typing history";
    EXPECT_TRUE(document->texts().isEmpty());
}

} // namespace
