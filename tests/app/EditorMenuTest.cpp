/*
 * Checks the editor's menu items and commands against a real, active window: their titles, whether
 * they are enabled, and what running them does to the document and the zoom. Each test starts from
 * a ShownEditor, which builds the menus and the window, sets a document and waits for the window
 * to become active. The tests then draw, type or select on the canvas and read items by object
 * name. Reading through enabled() or title() validates the menus first, while item() shows the
 * state the last update left, which lets a test see whether the items were updated without being
 * asked.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestDocuments;

// A shown, active editor window over a 400 × 300 document.
struct ShownEditor {
    ShownEditor() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        canvas.setDocument(blank());
        delegate.session().showEditorWindow();
        // gtest's ASSERT macros cannot be used in a constructor, so a window that fails to become
        // active is recorded as a failure and the test still runs on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline));
    }

    // The window's own actions are searched before the shell's, so the window's wins where both
    // have the name. Where several actions share a name, the first one found is returned.
    QAction& item(const QString& action) const {
        for (QAction* item : delegate.session().editor()->findChildren<QAction*>())
            if (item->objectName() == action) return *item;
        for (QAction* item : delegate.shell().findChildren<QAction*>())
            if (item->objectName() == action) return *item;
        ADD_FAILURE() << "no item " << action.toStdString();
        // The failure is already recorded; the blank action only gives the caller a valid
        // reference, so the rest of the test can run.
        static QAction none;
        return none;
    }
    bool enabled(const QString& action) {
        delegate.session().validateMenus();
        return item(action).isEnabled();
    }
    QString title(const QString& action) {
        delegate.session().validateMenus();
        return item(action).text();
    }
    // The three calls make one gesture and one edit, so a single undo takes the arrow away again.
    void addArrow() {
        canvas.setTool(CanvasTool::arrow);
        canvas.beginDrag({10, 10});
        canvas.updateDrag(false, {100, 100});
        canvas.endDrag(false, {100, 100});
    }

    // The members are set up in this order before the constructor's body runs: the references
    // point into the fixture, and the canvas is taken from the session before the editor window is
    // built.
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    CanvasView& canvas = *delegate.session().canvas();
};

TEST(EditorMenus, UndoAndRedoCarryTheirEditsLabel) {
    ShownEditor editor;
    EXPECT_EQ(editor.title(QStringLiteral("undoEdit")), QStringLiteral("Undo"));
    EXPECT_FALSE(editor.enabled(QStringLiteral("undoEdit")));
    editor.addArrow();
    EXPECT_EQ(editor.title(QStringLiteral("undoEdit")), QStringLiteral("Undo Add Arrow"));
    // title() has just validated the menus, so the item can be read directly.
    EXPECT_TRUE(editor.item(QStringLiteral("undoEdit")).isEnabled());
    editor.item(QStringLiteral("undoEdit")).trigger();
    EXPECT_TRUE(editor.canvas.document()->arrows().isEmpty());
    EXPECT_EQ(editor.title(QStringLiteral("undoEdit")), QStringLiteral("Undo"));
    EXPECT_EQ(editor.title(QStringLiteral("redoEdit")), QStringLiteral("Redo Add Arrow"));
    editor.item(QStringLiteral("redoEdit")).trigger();
    EXPECT_EQ(editor.canvas.document()->arrows().size(), 1);
}

TEST(EditorMenus, TypingRetitlesUndoAndCopyUntilTheEditEnds) {
    ShownEditor editor;
    editor.canvas.setTool(CanvasTool::text);
    editor.canvas.beginDrag({50, 50});
    TextEditorController* text = editor.delegate.session().textEditing().editor();
    ASSERT_TRUE(text);
    text->input()->setFocus();
    // keyClicks sends keys to the widget it is given, focused or not, so the focus is checked on
    // its own before the titles for typing are expected.
    ASSERT_EQ(QApplication::focusWidget(), text->input());
    QTest::keyClicks(text->input(), QStringLiteral("abc"));
    EXPECT_EQ(editor.title(QStringLiteral("undoEdit")), QStringLiteral("Undo Typing"));
    EXPECT_TRUE(editor.item(QStringLiteral("undoEdit")).isEnabled());
    EXPECT_EQ(editor.title(QStringLiteral("copyImage")), QStringLiteral("Copy"));
    // Text has been typed but none is selected, so there is nothing to copy; Select All below
    // changes that.
    EXPECT_FALSE(editor.item(QStringLiteral("copyImage")).isEnabled());
    EXPECT_EQ(editor.title(QStringLiteral("pasteImage")), QStringLiteral("Paste"));
    editor.item(QStringLiteral("selectAllText")).trigger();
    EXPECT_TRUE(editor.enabled(QStringLiteral("copyImage")));
    EXPECT_TRUE(editor.enabled(QStringLiteral("cutText")));

    // The same Undo item now works on the typed text: one trigger removes all of "abc", and the
    // document's own history stays empty. The text editor stays open for the next keys.
    editor.item(QStringLiteral("undoEdit")).trigger();
    EXPECT_EQ(text->input()->text(), QString());
    EXPECT_FALSE(editor.canvas.document()->canUndo());

    QTest::keyClicks(text->input(), QStringLiteral("Note"));
    // Ending the edit turns the typed text into one document edit, so Undo names Add Text instead
    // of Typing, and Copy and Paste get their image titles back.
    editor.delegate.session().textEditing().end(true, true);
    EXPECT_EQ(editor.title(QStringLiteral("undoEdit")), QStringLiteral("Undo Add Text"));
    EXPECT_EQ(editor.title(QStringLiteral("copyImage")), QStringLiteral("Copy Image"));
    EXPECT_EQ(editor.title(QStringLiteral("pasteImage")), QStringLiteral("Paste Image"));
    EXPECT_FALSE(editor.enabled(QStringLiteral("cutText")));
}

TEST(EditorMenus, BusyGateRefusesSaveCopyOpenAndPaste) {
    ShownEditor editor;
    // All five are enabled beforehand, so the refusals below can only come from the gate.
    for (const char* action : {"saveImage", "saveAs", "copyImage", "openImageFile", "pasteImage"})
        EXPECT_TRUE(editor.enabled(QString::fromLatin1(action))) << action;
    const auto token = editor.delegate.operations.begin();
    ASSERT_TRUE(token);
    // The gate's change alone updates the items: a shortcut would find them.
    for (const char* action : {"saveImage", "saveAs", "copyImage", "openImageFile", "pasteImage"})
        EXPECT_FALSE(editor.item(QString::fromLatin1(action)).isEnabled()) << action;
    // Freeing the gate must update the items as well, so these are again read without validating.
    editor.delegate.operations.finish(*token);
    EXPECT_TRUE(editor.item(QStringLiteral("saveImage")).isEnabled());
    EXPECT_TRUE(editor.item(QStringLiteral("pasteImage")).isEnabled());
}

TEST(EditorMenus, EditorInTheBackgroundKeepsOnlyCopyAndSave) {
    ShownEditor editor;
    editor.addArrow();
    editor.canvas.setSelection(QRectF(10, 10, 50, 50));
    // Undo and Crop are shown to be available while the editor is active, so their refusal below
    // comes from the other window taking over.
    ASSERT_TRUE(editor.enabled(QStringLiteral("undoEdit")));
    ASSERT_TRUE(editor.enabled(QStringLiteral("crop")));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, TestSupport::stateDeadline));
    for (const char* action : {"undoEdit", "deleteArrow", "crop", "zoomSelection"})
        EXPECT_FALSE(editor.enabled(QString::fromLatin1(action))) << action;
    EXPECT_TRUE(editor.enabled(QStringLiteral("copyImage")));
    EXPECT_TRUE(editor.enabled(QStringLiteral("saveImage")));
}

TEST(EditorMenus, AnOpenSheetLeavesOnlyQuit) {
    ShownEditor editor;
    // A window-modal dialog with the editor as its parent stands in front of it as a sheet. It is
    // Qt's own dialog rather than the platform's, and show() returns at once, so the menus can be
    // examined while it is open.
    auto* sheet = new QFileDialog(editor.delegate.session().editor());
    sheet->setOption(QFileDialog::DontUseNativeDialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    EXPECT_FALSE(editor.enabled(QStringLiteral("copyImage")));
    EXPECT_FALSE(editor.enabled(QStringLiteral("captureFull")));
    EXPECT_TRUE(editor.enabled(QStringLiteral("quit")));
    // Deleting the dialog ends its modality and takes it off its parent, so the editor will not
    // delete it a second time.
    delete sheet;
    EXPECT_TRUE(editor.enabled(QStringLiteral("captureFull")));
}

TEST(EditorMenus, BackendItemsAreCheckedForTheEnginesBackend) {
    ShownEditor editor;
    QList<QAction*> backends;
    // item() would return only the first of these, as they all share one name. The tests below
    // pair them with allCases() by position, so the menu has to add them in that order.
    for (QAction* item : editor.delegate.shell().findChildren<QAction*>())
        if (item->objectName() == u"selectBackendMenu") backends.append(item);
    ASSERT_EQ(backends.size(), int(CaptureEngine::Backend::allCases().size()));
    backends[1]->trigger();
    editor.delegate.session().validateMenus();
    EXPECT_EQ(editor.delegate.engine().backend(), CaptureEngine::Backend::allCases()[1]);
    EXPECT_FALSE(backends[0]->isChecked());
    EXPECT_TRUE(backends[1]->isChecked());
    // The items are read without validating, so starting the benchmark has to disable them itself.
    editor.delegate.capturing().setBenchmarkRunning(true);
    EXPECT_FALSE(backends[0]->isEnabled());
    // Triggering a disabled QAction does nothing, so the item is enabled by hand to show that the
    // command behind it also refuses while the benchmark runs.
    backends[0]->setEnabled(true);
    backends[0]->trigger();
    EXPECT_EQ(editor.delegate.engine().backend(), CaptureEngine::Backend::allCases()[1]);
    editor.delegate.capturing().setBenchmarkRunning(false);
}

TEST(EditorCommands, UndoingACropRefitsAndUndoingAMoveDoesNot) {
    ShownEditor editor;
    // Larger than the window, so the whole image and the crop fit at
    // different zooms.
    editor.canvas.setDocument(blank(4000, 3000));
    editor.canvas.setSelection(QRectF(0, 0, 100, 60));
    editor.delegate.commands.perform(Command::crop);
    ASSERT_EQ(editor.canvas.document()->pixelSize(), QSizeF(100, 60));
    // Fitting the 100 × 60 crop gives a different zoom from fitting 4000 × 3000, so a changed zoom
    // after undo shows that the canvas fitted again. Redo must return to exactly this value.
    const double croppedZoom = editor.canvas.zoom();
    editor.delegate.commands.perform(Command::undoEdit);
    EXPECT_EQ(editor.canvas.document()->pixelSize(), QSizeF(4000, 3000));
    EXPECT_NE(editor.canvas.zoom(), croppedZoom);
    editor.delegate.commands.perform(Command::redoEdit);
    EXPECT_EQ(editor.canvas.zoom(), croppedZoom);
    EXPECT_EQ(editor.title(QStringLiteral("resetCrop")), QStringLiteral("Reset Crop"));
    EXPECT_TRUE(editor.item(QStringLiteral("resetCrop")).isEnabled());
    editor.delegate.commands.perform(Command::resetCrop);
    // The crop was already redone, so nothing is left to redo and the title carries no label.
    // Undoing the reset then moves its label from Undo to Redo.
    EXPECT_EQ(editor.title(QStringLiteral("redoEdit")), QStringLiteral("Redo"));
    EXPECT_EQ(editor.title(QStringLiteral("undoEdit")), QStringLiteral("Undo Reset Crop"));
    editor.delegate.commands.perform(Command::undoEdit);
    EXPECT_EQ(editor.title(QStringLiteral("redoEdit")), QStringLiteral("Redo Reset Crop"));
}

TEST(EditorCommands, ZoomStepsStopAtTheLimits) {
    ShownEditor editor;
    editor.canvas.setZoom(1);
    editor.delegate.commands.perform(Command::zoomIn);
    EXPECT_DOUBLE_EQ(editor.canvas.zoom(), 1.25);
    // Far more steps than needed: at a steady factor of 1.25, twelve more would pass 16 (1.25 to
    // the 13th is about 18.2). The surplus steps show that the zoom stays at the limit.
    for (int i = 0; i < 40; ++i)
        editor.delegate.commands.perform(Command::zoomIn);
    EXPECT_DOUBLE_EQ(editor.canvas.zoom(), 16);
    for (int i = 0; i < 80; ++i)
        editor.delegate.commands.perform(Command::zoomOut);
    EXPECT_GT(editor.canvas.zoom(), 0);
    EXPECT_LE(editor.canvas.zoom(), 1);
    // The lower limit is not fixed here, only that it lies above 0 and at most at 1; one further
    // step must leave it unchanged.
    const double floor = editor.canvas.zoom();
    editor.delegate.commands.perform(Command::zoomOut);
    EXPECT_DOUBLE_EQ(editor.canvas.zoom(), floor);
    editor.delegate.commands.perform(Command::actualSize);
    // One image pixel per display pixel: on a display with ratio 2 the zoom is 0.5, with ratio 1
    // it is 1.
    EXPECT_DOUBLE_EQ(editor.canvas.zoom(), 1 / editor.delegate.session().editor()->devicePixelRatioF());
}

TEST(EditorCommands, DeleteRemovesTheSelectedAnnotation) {
    ShownEditor editor;
    editor.addArrow();
    // Delete works on the selected annotation, so the arrow is selected explicitly first.
    editor.canvas.select<Arrow>(editor.canvas.document()->arrows().first());
    EXPECT_TRUE(editor.enabled(QStringLiteral("deleteArrow")));
    editor.delegate.commands.perform(Command::deleteArrow);
    EXPECT_TRUE(editor.canvas.document()->arrows().isEmpty());
}

} // namespace
