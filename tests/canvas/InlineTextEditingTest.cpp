#include "canvas/InlineTextEditing.h"

#include "CanvasTestDocuments.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace CanvasTestDocuments;

namespace {

class InlineText : public testing::Test {
protected:
    InlineText() {
        canvas.resize(600, 500);
        canvas.setDocument(document);
        canvas.beep = [this] { ++beeps; };
        canvas.onEditText = [this](const TextAnnotation& text, bool isNew) { editing.begin(text, isNew); };
        canvas.onFinishTextEditing = [this] { editing.end(); };
        canvas.onWillReplaceDocument = [this] { editing.end(false); };
    }

    InlineTextView* input() const { return editing.editor()->input(); }
    void type(const QString& characters) {
        for (const QChar c : characters) {
            const int key = c == u'\n' ? Qt::Key_Return : 0;
            QTest::sendKeyEvent(QTest::KeyAction::Click, input(), Qt::Key(key), c == u'\n' ? QString() : QString(c),
                                Qt::NoModifier);
        }
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(input(), Qt::Key(key), modifiers); }
    void placeNewText(QPointF p = {50, 50}) {
        canvas.setTool(CanvasTool::text);
        canvas.beginDrag(p);
        ASSERT_TRUE(editing.editor());
    }

    std::shared_ptr<CaptureDocument> document = blank(400, 300);
    CanvasView canvas;
    InlineTextEditing editing{&canvas};
    int beeps = 0;
};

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

TEST_F(InlineText, ANewLineGrowsTheInputAtOnce) {
    placeNewText();
    type(QStringLiteral("a"));
    const int before = input()->height();
    type(QStringLiteral("\n"));
    EXPECT_GT(input()->height(), before);
}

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
    canvas.selectText(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    ASSERT_TRUE(editing.editor());
    EXPECT_EQ(input()->cursorPosition(), 4);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Backspace);
    type(QStringLiteral("  "));
    EXPECT_EQ(document->texts()[0], stored);
    key(Qt::Key_Escape);
    EXPECT_TRUE(document->texts().isEmpty());
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Delete Text"));
}

TEST_F(InlineText, APastePastTheLimitBeepsAndInsertsNothing) {
    placeNewText();
    type(QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QString(3999, u'x'));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input()->text(), QStringLiteral("ab"));
    EXPECT_EQ(beeps, 1);
    QGuiApplication::clipboard()->setText(QString(3998, u'x'));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input()->text().size(), 4000);
    EXPECT_EQ(beeps, 1);
    type(QStringLiteral("y"));
    EXPECT_EQ(input()->text().size(), 4000);
    EXPECT_EQ(beeps, 2);
}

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
    canvas.selectText(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    type(QStringLiteral(" more"));
    const auto next = blank(400, 300);
    canvas.setDocument(next);
    EXPECT_FALSE(editing.editor());
    EXPECT_EQ(document->texts()[0], stored);
    EXPECT_EQ(document->history().size(), 1);
    EXPECT_TRUE(next->annotations().isEmpty());
    EXPECT_FALSE(next->canUndo());
}

TEST_F(InlineText, TextTheDocumentRefusesBeepsAndKeepsTheEditOpen) {
    for (int i = 0; i < CaptureDocument::maxAnnotations; ++i)
        ASSERT_TRUE(document->addArrow(arrow({1, 1}, {20.0, 20.0 + i % 50})));
    placeNewText();
    type(QStringLiteral("kept"));
    key(Qt::Key_Escape);
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(editing.editor());
    EXPECT_EQ(input()->text(), QStringLiteral("kept"));
    // Ending without a commit still closes it.
    EXPECT_TRUE(editing.end(false));
    EXPECT_FALSE(editing.editor());
}

TEST_F(InlineText, TheInputFollowsTheZoomWithoutRewrapping) {
    placeNewText({20, 40});
    type(QStringLiteral("several words that wrap over lines"));
    const QRect atOne = input()->geometry();
    const int heightAtOne = input()->height();
    canvas.setZoom(2);
    editing.editor()->updateLayout();
    EXPECT_EQ(editing.editor()->host()->frame(), canvas.imageRect());
    EXPECT_EQ(editing.editor()->host()->bounds().size(), document->pixelSize());
    EXPECT_NEAR(input()->width(), 2 * atOne.width(), 1);
    EXPECT_NEAR(input()->height(), 2 * heightAtOne, 2);
}

TEST_F(InlineText, APressOnTheEditedTextsHandleReachesTheCanvas) {
    const TextAnnotation stored = text({40, 40}, QStringLiteral("Note"), 20, 120);
    ASSERT_TRUE(document->addText(stored));
    canvas.selectText(stored);
    QTest::keyClick(&canvas, Qt::Key_Return);
    type(QStringLiteral("!"));
    const QPointF handle = stored.handlePoint(TextResizeHandle::right);
    const QPoint inInput = input()->mapFrom(&canvas, (canvas.imageRect().topLeft() + handle - QPointF(1, 0)).toPoint());
    QTest::mousePress(input(), Qt::LeftButton, {}, inInput);
    EXPECT_FALSE(editing.editor()) << "the press ended the edit";
    EXPECT_EQ(document->texts()[0].text, QStringLiteral("Note!"));
    ASSERT_TRUE(canvas.isDragging());
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::ResizeText>(*canvas.drag));
}

} // namespace
