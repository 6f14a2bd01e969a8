// Paste Image against another program that sends its image a little at a
// time: the editor says it waits, the user ends the wait with real keys and
// clicks (XTest, through xdotool), and the wait has a deadline.
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "SlowClipboardOwner.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include "Programs.h"
#include "canvas/CanvasView.h"
#include "editor/EditorWindow.h"
#include "platform/XcbConnection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

const QString waitingText = QStringLiteral(
    "Waiting for the program that owns the clipboard to send its image… Press Escape or click Cancel to stop.");
const QString refusalText = QStringLiteral(
    "Paste Image is still waiting for the clipboard. Press Escape or click Cancel to stop it, then try again.");

using TestSupport::xdotool;

void clickCentre(const QWidget& widget) {
    const QPoint centre = widget.rect().center();
    const QPoint pixel = (QPointF(widget.mapToGlobal(centre)) * widget.devicePixelRatioF()).toPoint();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(pixel.x()), QString::number(pixel.y())}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QCursor::pos() == widget.mapToGlobal(centre); }, TestSupport::stateDeadline));
    ASSERT_TRUE(xdotool({"click", "1"}));
}

// The window that has the keyboard, asked on the connection that hid and
// showed the editor, so the answer comes after those.
WId keyboardFocus() {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply ? WId(reply->focus) : WId(0);
}

// The editor on screen with a document, the keyboard on its canvas, and the
// menus' shortcuts answering the keys.
struct Pasting : DelegateFixture {
    Pasting() {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->shortcutManager().start();
        delegate->session().canvas()->setDocument(original);
        showEditor();
    }

    void showEditor() {
        delegate->session().showEditorWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->session().editor(), TestSupport::stateDeadline));
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return delegate->session().canvas()->hasFocus(); }, TestSupport::stateDeadline));
    }

    // Presses Ctrl+V and returns once the owner sends and the editor says
    // the paste waits.
    void pasteAndWait(SlowClipboardOwner& owner) {
        ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.transfersStarted() == 1; }, TestSupport::stateDeadline))
            << "the paste did not ask the owner";
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() == waitingText && cancel().isVisible(); },
                                    TestSupport::stateDeadline))
            << "the editor did not say the paste waits: " << status().toStdString();
        EXPECT_TRUE(delegate->isBusy());
    }

    QString status() const { return delegate->session().controls().status->text(); }
    QPushButton& cancel() const { return *delegate->session().controls().cancelWaitButton; }
    QStringList importEvents() const {
        QStringList names;
        for (const QString& name : events())
            if (name.startsWith(u"import")) names << name;
        return names;
    }

    std::shared_ptr<CaptureDocument> original = CanvasTestDocuments::blank(40, 30);
};

struct Ending {
    std::string name;
    std::function<void(Pasting&)> end;
};

class PasteWait : public testing::TestWithParam<Ending> {};

// The owner sends 4 KiB every 1.5 s, as the slowest owners do: the paste
// would read for hours. The user ends it; the document stays, the paste
// ends as cancelled, the status line is back and the gate is free.
TEST_P(PasteWait, ShowsItWaitsAndTheUserEndsIt) {
    Pasting run;
    SlowClipboardOwner owner("image/png", 4096, 1500ms);
    const QString before = run.status();
    run.pasteAndWait(owner);
    GetParam().end(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate->isBusy(); }, TestSupport::stateDeadline))
        << "the paste went on waiting";
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_cancel"}));
    EXPECT_EQ(run.status(), before);
    EXPECT_FALSE(run.cancel().isVisible());
    EXPECT_EQ(run.delegate->session().canvas()->document(), run.original);
    EXPECT_TRUE(run.delegate->operations.begin().has_value()) << "the gate stayed taken";
}

INSTANTIATE_TEST_SUITE_P(Endings, PasteWait,
                         testing::Values(Ending{"escape",
                                                [](Pasting&) {
                                                    ASSERT_TRUE(xdotool({"key", "Escape"}));
                                                }},
                                         Ending{"cancel_clicked", [](Pasting& run) { clickCentre(run.cancel()); }}),
                         TestSupport::RowName());

TEST(PasteWaitDeadline, EndsTheReadWithASentence) {
    Pasting run;
    run.delegate->transfer().imports().clipboardReadDeadline = 1500ms;
    SlowClipboardOwner owner("image/png", 4096, 200ms);
    ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.transfersStarted() == 1; }, TestSupport::stateDeadline));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate->isBusy(); }, TestSupport::stateDeadline))
        << "the paste read on past its deadline";
    EXPECT_EQ(run.status(), QStringLiteral("The program that owns the clipboard is sending its contents too slowly, "
                                           "so Vantrel stopped waiting."));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail"}));
    EXPECT_FALSE(run.cancel().isVisible());
    EXPECT_EQ(run.delegate->session().canvas()->document(), run.original);
}

struct Refused {
    std::string name;
    // The editor is closed before the command, as a user may close it
    // while the paste waits.
    bool closeEditor;
    std::function<void(AppDelegate&)> command;
};

class PasteWaitRefusal : public testing::TestWithParam<Refused> {};

// A command that the waiting paste keeps from starting says why, in the
// editor, which shows again if it was closed; Escape then ends the paste.
TEST_P(PasteWaitRefusal, SaysWhyNothingHappens) {
    Pasting run;
    SlowClipboardOwner owner("image/png", 4096, 1500ms);
    const QString before = run.status();
    run.pasteAndWait(owner);
    EditorWindow& editor = *run.delegate->session().editor();
    if (GetParam().closeEditor) {
        editor.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.isVisible(); }, TestSupport::stateDeadline));
    }
    GetParam().command(*run.delegate);
    EXPECT_EQ(run.status(), refusalText);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(run.cancel().isVisible());
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start"}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, TestSupport::stateDeadline));
    // Qt calls a window it has just hidden active until it learns that the
    // focus left it, and the window manager may not yet have given the
    // shown-again editor the keyboard: a key sent before would go nowhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardFocus() == editor.winId(); }, TestSupport::stateDeadline));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate->isBusy(); }, TestSupport::stateDeadline));
    EXPECT_EQ(run.status(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PasteWaitRefusal,
    testing::Values(Refused{"capture", false, [](AppDelegate& app) { app.performCaptureAction(CaptureAction::full); }},
                    Refused{"capture_with_the_editor_closed", true,
                            [](AppDelegate& app) { app.performCaptureAction(CaptureAction::area); }},
                    Refused{"open", false, [](AppDelegate& app) { app.commands.perform(Command::openImageFile); }}),
    TestSupport::RowName());

// The application waits for its workers as it exits: its teardown ends the
// read, which would otherwise go on for hours. Deadline and patience are far
// beyond the test's own, so only the teardown can end it in time.
TEST(PasteWaitAtQuit, TheTeardownEndsTheReadAtOnce) {
    Pasting run;
    run.delegate->transfer().imports().clipboardReadDeadline =
        10 * std::chrono::milliseconds(TestSupport::stateDeadline);
    SlowClipboardOwner owner("image/png", 4096, 1500ms);
    run.pasteAndWait(owner);
    run.delegate->shutdown();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(TestSupport::stateDeadline))
        << "the read went on after the teardown";
}

} // namespace
