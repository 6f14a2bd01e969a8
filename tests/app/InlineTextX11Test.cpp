// The inline text editor driven as a user drives it: real pointer and key
// events through the X server (XTest, by xdotool) into the shown editor. A
// press sent straight to one widget would miss where Qt delivers the rest of
// a gesture. Built twice: at scale 1, and with Qt scaling the display by 2.
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"

#include "OtherClipboardOwner.h"
#include "Programs.h"
#include "SlowClipboardOwner.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"
#include "editor/EditorWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestDocuments;

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

using TestSupport::xdotool;

// Waits for what the X server's events bring about.
template <typename Predicate>
bool eventually(Predicate predicate) {
    return QTest::qWaitFor(predicate, TestSupport::stateDeadline);
}

// The X server's pixel under a point of a widget.
QPoint screenPixel(const QWidget& widget, QPointF point) {
    return (widget.mapToGlobal(point) * widget.screen()->devicePixelRatio()).toPoint();
}

QStringList moveTo(QPoint pixel) {
    return {QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y())};
}

// The shown, active editor over a white 600 × 360 document at zoom 1.
class InlineTextX11 : public testing::Test {
protected:
    void SetUp() override {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        canvas.setDocument(blank(600, 360));
        delegate.session().showEditorWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline));
        canvas.setZoom(1);
        delegate.session().refreshEditor();
        ASSERT_TRUE(canvas.hasFocus());
    }
    void TearDown() override {
        // A gesture a failed step left open must not reach the next test.
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    QPoint pixelAt(QPointF imagePoint) const {
        const QPointF point = canvas.imageRect().topLeft() + imagePoint * canvas.zoom();
        EXPECT_TRUE(canvas.visibleRect().contains(point.toPoint()))
            << "off screen: " << imagePoint.x() << ", " << imagePoint.y();
        return screenPixel(canvas, point);
    }
    bool click(QPointF imagePoint) const {
        return xdotool(moveTo(pixelAt(imagePoint)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    }
    static bool key(const QString& keys) { return xdotool({QStringLiteral("key"), keys}); }
    static bool type(const QString& text) {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    TextEditorController* editor() const { return delegate.session().textEditing().editor(); }
    InlineTextView* input() const { return editor() ? editor()->input() : nullptr; }
    QString typed() const { return input() ? input()->text() : QString(); }
    // Opens a new box with the text tool at an image point, as the user does.
    void placeNewText(QPointF imagePoint) {
        ASSERT_TRUE(key(QStringLiteral("t")));
        ASSERT_TRUE(eventually([&] { return canvas.tool() == CanvasTool::text; }));
        ASSERT_TRUE(click(imagePoint));
        ASSERT_TRUE(eventually([&] { return input() && input()->hasFocus(); }));
    }

    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    CanvasView& canvas = *delegate.session().canvas();
};

TEST_F(InlineTextX11, DraggingTheEditedTextsHandleResizesItAndEndsTheDrag) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("Second box")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("Second box"); })) << typed().toStdString();
    const TextAnnotation draft = *canvas.editingText();
    const QPointF edge = draft.handlePoint(TextResizeHandle::right);

    ASSERT_TRUE(xdotool(moveTo(pixelAt(edge)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(eventually([&] { return !editor() && canvas.isDragging(); }));
    // The press committed the box and grabbed its handle.
    ASSERT_EQ(canvas.document()->texts().size(), 1);
    EXPECT_EQ(canvas.document()->texts()[0].text, QStringLiteral("Second box"));

    // 125 canvas points, in steps, as a hand moves.
    for (const double dx : {40.0, 80.0, 125.0})
        ASSERT_TRUE(xdotool(moveTo(pixelAt(edge + QPointF(dx / canvas.zoom(), 0)))));
    const double expected = draft.width + 125 / canvas.zoom();
    // One X pixel of rounding at each end of the drag.
    const double tolerance = 1.01 / canvas.zoom() / canvas.screen()->devicePixelRatio() * 2;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return canvas.pending().text && std::abs(canvas.pending().text->width - expected) <= tolerance; },
        TestSupport::stateDeadline))
        << "the moves reach the canvas";
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(eventually([&] { return !canvas.isDragging(); }));

    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    ASSERT_EQ(canvas.document()->texts().size(), 1);
    EXPECT_NEAR(canvas.document()->texts()[0].width, expected, tolerance);
    EXPECT_EQ(canvas.document()->undoActionName(), QStringLiteral("Resize Text"));
    // The editor is free again: zooming needs no drag in progress.
    const double zoom = canvas.zoom();
    delegate.commands.perform(Command::zoomIn);
    EXPECT_GT(canvas.zoom(), zoom);
}

TEST_F(InlineTextX11, AnEditWhoseBoxWasUndoneStillEnds) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("trap")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("trap"); })) << typed().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(eventually([&] { return !editor(); }));
    ASSERT_EQ(canvas.document()->texts().size(), 1);
    const TextAnnotation stored = canvas.document()->texts()[0];

    // Select the box and open it again with Return.
    ASSERT_TRUE(click(stored.frame().center()));
    ASSERT_TRUE(eventually([&] { return canvas.selected<TextAnnotation>().has_value() && !canvas.isDragging(); }));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(eventually([&] { return input() && input()->hasFocus(); }));
    ASSERT_TRUE(type(QStringLiteral("X")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("trapX"); })) << typed().toStdString();

    // The keyboard moves to a control of the inspector (its pop-ups give it
    // back as their lists close, but Tab reaches them); Undo then reaches
    // the document and takes the box out while its edit is open.
    QComboBox& units = *delegate.session().controls().measurementUnits;
    ASSERT_TRUE(units.isVisible());
    units.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == &units; }));
    ASSERT_TRUE(key(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(eventually([&] { return canvas.document()->texts().isEmpty(); }));
    ASSERT_TRUE(editor()) << "the edit is still open over the undone box";

    // A click away from the box ends the edit and keeps what it shows.
    ASSERT_TRUE(click({200, 250}));
    ASSERT_TRUE(eventually([&] { return !editor(); }));
    EXPECT_FALSE(canvas.isDragging());
    ASSERT_EQ(canvas.document()->texts().size(), 1);
    EXPECT_EQ(canvas.document()->texts()[0].id, stored.id);
    EXPECT_EQ(canvas.document()->texts()[0].text, QStringLiteral("trapX"));
    EXPECT_EQ(canvas.displayedAnnotations(), canvas.document()->annotations());
}

TEST_F(InlineTextX11, TabKeepsTheKeyboardInTheInput) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("ab")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("ab"); })) << typed().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("c")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("ab\tc"); })) << typed().toStdString();
    EXPECT_TRUE(input()->hasFocus());
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(type(QStringLiteral("d")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("ab\tcd"); })) << typed().toStdString();
    EXPECT_TRUE(input()->hasFocus());
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(eventually([&] { return !editor(); }));
    ASSERT_EQ(canvas.document()->texts().size(), 1);
    EXPECT_EQ(canvas.document()->texts()[0].text, QStringLiteral("ab\tcd"));
}

struct WordKeysRow {
    const char* name;
    QStringList keys; // as xdotool names them, pressed after typing "one two three"
    QString expected; // the text once "X" is typed after them
};

class InlineTextWordKeys : public InlineTextX11, public testing::WithParamInterface<WordKeysRow> {};

TEST_P(InlineTextWordKeys, MoveAndDeleteByWord) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("one two three")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("one two three"); })) << typed().toStdString();
    ASSERT_TRUE(
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + GetParam().keys));
    ASSERT_TRUE(type(QStringLiteral("X")));
    EXPECT_TRUE(eventually([&] { return typed() == GetParam().expected; })) << typed().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, InlineTextWordKeys,
                         testing::Values(WordKeysRow{"ctrl_left", {"ctrl+Left"}, "one two Xthree"},
                                         WordKeysRow{"ctrl_left_twice", {"ctrl+Left", "ctrl+Left"}, "one Xtwo three"},
                                         WordKeysRow{"ctrl_right", {"Home", "ctrl+Right"}, "one Xtwo three"},
                                         WordKeysRow{"ctrl_shift_left_selects", {"ctrl+shift+Left"}, "one two X"},
                                         WordKeysRow{"ctrl_backspace", {"ctrl+BackSpace"}, "one two X"},
                                         WordKeysRow{
                                             "ctrl_backspace_twice", {"ctrl+BackSpace", "ctrl+BackSpace"}, "one X"},
                                         WordKeysRow{"ctrl_delete", {"Home", "ctrl+Delete"}, "Xtwo three"}),
                         TestSupport::RowName());

struct ClicksRow {
    const char* name;
    int clicks;
    QString selected;
};

class InlineTextClicks : public InlineTextX11, public testing::WithParamInterface<ClicksRow> {};

TEST_P(InlineTextClicks, SelectAWordOrTheLine) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("one two")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(type(QStringLiteral("three four")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("one two\nthree four"); })) << typed().toStdString();
    // Inside the "w" of "two".
    const QPoint inTwo = screenPixel(*input(), input()->characterRect(5).center());
    ASSERT_TRUE(xdotool(moveTo(inTwo) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"),
                                                    QString::number(GetParam().clicks), QStringLiteral("--delay"),
                                                    QStringLiteral("60"), QStringLiteral("1")}));
    const auto selected = [&] {
        const int start = std::min(input()->anchorPosition(), input()->cursorPosition());
        return typed().mid(start, std::abs(input()->anchorPosition() - input()->cursorPosition()));
    };
    EXPECT_TRUE(eventually([&] { return selected() == GetParam().selected; })) << selected().toStdString();
    EXPECT_TRUE(editor()) << "the clicks stay in the edit";
}

INSTANTIATE_TEST_SUITE_P(Table, InlineTextClicks,
                         testing::Values(ClicksRow{"double_click_selects_the_word", 2, "two"},
                                         ClicksRow{"triple_click_selects_the_line", 3, "one two"}),
                         TestSupport::RowName());

// Another program's text is read off the main thread and typed in when it
// comes.
TEST_F(InlineTextX11, PastesAnotherProgramsText) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("ab")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("ab"); })) << typed().toStdString();
    OtherClipboardOwner owner({{QStringLiteral("text/plain"), QStringLiteral("Grüße").toUtf8()}});
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline));
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(eventually([&] { return typed() == QStringLiteral("abGrüße"); })) << typed().toStdString();
}

// An owner that sends a little at a time would keep a paste on the main
// thread, chunk after chunk: the event loop turns while the chunks come,
// the editor takes keys, and ending the edit stops the read.
TEST_F(InlineTextX11, AnOwnerThatSendsALittleAtATimeNeverHoldsUpTheEdit) {
    ASSERT_NO_FATAL_FAILURE(placeNewText({20, 60}));
    ASSERT_TRUE(type(QStringLiteral("ab")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("ab"); })) << typed().toStdString();
    SlowClipboardOwner owner("UTF8_STRING", 4096, std::chrono::milliseconds(400));
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline));
    int turns = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++turns; });
    ticks.start(10);
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(eventually([&] { return owner.chunksSent() >= 1; })) << "the paste did not read from the owner";
    const int turnsAtFirstChunk = turns;
    ASSERT_TRUE(eventually([&] { return owner.chunksSent() >= 3; })) << "the paste stopped reading";
    EXPECT_GE(turns - turnsAtFirstChunk, 3) << "the event loop stood still while the chunks came";
    ASSERT_TRUE(type(QStringLiteral("c")));
    ASSERT_TRUE(eventually([&] { return typed() == QStringLiteral("abc"); })) << typed().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(eventually([&] { return !editor(); }));
    ASSERT_EQ(canvas.document()->texts().size(), 1);
    EXPECT_EQ(canvas.document()->texts()[0].text, QStringLiteral("abc"));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(TestSupport::stateDeadline));
}

} // namespace
