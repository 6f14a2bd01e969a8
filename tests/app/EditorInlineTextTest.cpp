/*
 * Checks when an inline text edit may open on the canvas, and what happens when its text can't be
 * stored. The parameterised test puts one blocker in force at a time, tries three ways of opening
 * an edit, then lifts the blocker and expects the last way to work. The second test lets an edit
 * open over a full document and follows the typed text to its refusal. Both need the menus and the
 * editor window built before the window is shown.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"

#include "TestSupport.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"
#include "editor/EditorWindow.h"

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestDocuments;

// Something that keeps the editor from opening an inline edit while it lasts.
struct Blocker {
    // Becomes the suffix of the test's name, so it must be unique among the blockers and use only
    // letters, digits and underscores.
    const char* name;
    // Starts it and returns how to stop it.
    std::function<std::function<void()>(AppDelegate&)> start;
};

class InlineTextGuard : public testing::TestWithParam<Blocker> {
protected:
    InlineTextGuard() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        canvas.setDocument(blank());
        delegate.session().showEditorWindow();
    }

    // Declaration order matters: delegate is bound through fixture and canvas through delegate,
    // all before the constructor's body runs.
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    CanvasView& canvas = *delegate.session().canvas();
};

TEST_P(InlineTextGuard, NoEditOpensWhileItLasts) {
    const TextAnnotation stored = text({200, 200}, QStringLiteral("Note"));
    ASSERT_TRUE(canvas.document()->addText(stored));
    const std::function<void()> stop = GetParam().start(delegate);

    // A new box with the text tool, an existing one with Return, and the
    // inspector's Edit Text.
    canvas.setTool(CanvasTool::text);
    canvas.beginDrag({50, 50});
    // The checks up to stop() are EXPECTs: a failed ASSERT would return at once and leave the
    // blocker in force.
    EXPECT_FALSE(delegate.session().textEditing().editor());
    canvas.setTool(CanvasTool::select);
    canvas.select<TextAnnotation>(stored);
    // Sent to the canvas itself, so the result doesn't depend on which widget has the keyboard.
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_FALSE(delegate.session().textEditing().editor());
    delegate.session().textEditing().editSelectedText();
    EXPECT_FALSE(delegate.session().textEditing().editor());
    EXPECT_FALSE(canvas.editingText());
    // The one step is the addText above; a box added by a blocked attempt would make it two.
    EXPECT_EQ(canvas.document()->history().size(), 1);

    // The call that just failed must now succeed, which shows that the blocker, not a lost
    // selection, stopped it.
    stop();
    delegate.session().textEditing().editSelectedText();
    ASSERT_TRUE(delegate.session().textEditing().editor());
    EXPECT_EQ(canvas.editingText()->id, stored.id);
}

INSTANTIATE_TEST_SUITE_P(Blockers, InlineTextGuard,
                         testing::Values(Blocker{"Operation",
                                                 [](AppDelegate& delegate) -> std::function<void()> {
                                                     const QUuid token = *delegate.operations.begin();
                                                     // The token is captured by value because it is a
                                                     // local of the starting function, which has returned
                                                     // by the time this runs.
                                                     return [&delegate, token] { delegate.operations.finish(token); };
                                                 }},
                                         Blocker{"Benchmark",
                                                 [](AppDelegate& delegate) -> std::function<void()> {
                                                     delegate.capturing().setBenchmarkRunning(true);
                                                     return [&delegate] {
                                                         delegate.capturing().setBenchmarkRunning(false);
                                                     };
                                                 }},
                                         Blocker{"Sheet",
                                                 [](AppDelegate& delegate) -> std::function<void()> {
                                                     auto* sheet = new QDialog(delegate.session().editor());
                                                     // show() returns at once, whereas exec() would hold
                                                     // the test in the dialog's own event loop.
                                                     sheet->show();
                                                     return [sheet] { delete sheet; };
                                                 }}),
                         [](const testing::TestParamInfo<Blocker>& info) { return std::string(info.param.name); });

TEST(InlineTextDrop, TheStatusLineSaysWhenTheDocumentRefusesTheText) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    CanvasView& canvas = *delegate.session().canvas();
    const auto document = blank();
    // Fills the document to its limit. The arrows' end points repeat every 50: y runs from 20 at i
    // = 0 to 69 at i = 49, then starts again at 20.
    for (int i = 0; i < CaptureDocument::maxAnnotations; ++i)
        ASSERT_TRUE(document->addArrow(arrow({1, 1}, {20.0, 20.0 + i % 50})));
    canvas.setDocument(document);
    delegate.session().showEditorWindow();
    canvas.setTool(CanvasTool::text);
    canvas.beginDrag({50, 50});
    // A full document doesn't keep the edit from opening; the refusal comes only when the edit
    // ends.
    ASSERT_TRUE(delegate.session().textEditing().editor());
    QTest::keyClicks(delegate.session().textEditing().editor()->input(), QStringLiteral("lost"));
    // Escape is expected to end the edit by trying to add the text, not by discarding it silently.
    QTest::keyClick(delegate.session().textEditing().editor()->input(), Qt::Key_Escape);
    EXPECT_FALSE(delegate.session().textEditing().editor());
    // The limit is written out here while the loop above uses maxAnnotations, so changing the
    // constant means checking this sentence too.
    const QString sentence = QStringLiteral("The text was not added: an image holds at most 2000 annotations.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.session().controls().status->text() == sentence; },
                                TestSupport::stateDeadline))
        << delegate.session().controls().status->text().toStdString();
    EXPECT_TRUE(document->texts().isEmpty());
}

} // namespace
