/*
 * Tests the editor window on a running X server with a window manager: its first state, its
 * smallest size, what it keeps while closed, and how Return and the capture hot key reach their
 * commands. It also covers the live test screen's single window and the refusal to show windows
 * during an area selection. Each test builds its own BuiltDelegate, acts through commands,
 * simulated keys or X messages, and reads the result from controls, canvas and native window.
 * Metrics are shared by the whole process, so a test on them compares with a count taken earlier.
 * Results that arrive through the event loop are polled up to stateDeadline.
 */
#include "DelegateFixture.h"

#include "AwaitTask.h"
#include "HiddenReleaseDelay.h"
#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "diagnostics/Metrics.h"
#include "editor/EditorWindow.h"
#include "editor/ToolRailButton.h"
#include "platform/XcbConnection.h"
#include "selftest/FixtureView.h"

#include <QBackingStore>
#include <QComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Registered while the program's globals are set up, so that it is in place before the first test
// runs. GoogleTest owns the environment and deletes it; the variable is there only to make the
// call happen.
const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A delegate with its menus, its editor window and its hot key callbacks in place, but with
// nothing shown yet. The flag goes on to DelegateFixture and is off unless a test asks for it.
struct BuiltDelegate : DelegateFixture {
    explicit BuiltDelegate(bool registerGlobally = false) : DelegateFixture(registerGlobally) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->shell().connectHotKeyCallbacks();
    }
};

// Counts over all rows recorded so far in the process, those of earlier tests included; each
// comparison adds 0 or 1.
int rowsNamed(const QString& event) {
    int count = 0;
    for (const QVariantMap& row : Metrics::shared().rows())
        count += row.value(QStringLiteral("event")).toString() == event;
    return count;
}

// Shows the editor with the test image and waits until it has the keyboard.
void showActiveEditor(AppDelegate& delegate) {
    // A failed assertion here leaves only this helper: the failure is recorded, but the calling
    // test goes on.
    delegate.session().openTestImage();
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline));
}

// What a window manager's close button does, asked for as a pager asks:
// _NET_CLOSE_WINDOW to the root, which the window manager turns into
// WM_DELETE_WINDOW for the window.
void askWindowManagerToClose(quint32 window) {
    // The request travels on a connection of its own, apart from the one Qt uses for the window,
    // as it would from another client.
    const XcbConnection connection;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data five 32-bit values. The first two are set below and the rest stay
    // zero from the initialisation.
    message.format = 32;
    message.window = window;
    message.type = connection.atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // a pager or other direct user action
    // The event goes to the root window with the substructure masks, which is how the window
    // manager receives it. The window to close is named only inside the message.
    xcb_send_event(connection.get(), false, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// Later rows overwrite earlier ones, so the last match is returned, or an empty map if there is
// none.
QVariantMap lastRowNamed(const QString& event) {
    QVariantMap found;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")).toString() == event) found = row;
    return found;
}

} // namespace

TEST(EditorWindow, IsBuiltHiddenWithItsInitialSelections) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    const EditorControls& controls = delegate.session().controls();
    ASSERT_NE(delegate.session().editor(), nullptr);
    // Building the window must not show it.
    EXPECT_FALSE(delegate.session().editor()->isVisible());
    EXPECT_EQ(delegate.session().editor()->windowTitle(), "Vantrel");
    EXPECT_EQ(delegate.session().editor()->minimumSize(), QSize(840, 560));
    EXPECT_EQ(controls.toolPicker->currentIndex(), 0);
    EXPECT_EQ(controls.toolPicker->tabText(0), "Select");
    EXPECT_EQ(controls.toolPicker->tabText(11), "Colour");
    EXPECT_EQ(controls.widthPicker->currentText(), "5 px");
    EXPECT_EQ(controls.textSizePicker->currentText(), "32 px");
    EXPECT_EQ(controls.colourPicker->currentText(), "Red");
    EXPECT_EQ(controls.colourPicker->itemText(7), "White");
    EXPECT_EQ(controls.measurementUnits->currentText(), "px");
    EXPECT_EQ(controls.backendPopup->currentText(), "X11 Composite");
    // There is no selection to zoom to yet.
    EXPECT_FALSE(controls.zoomSelectionButton->isEnabled());
    EXPECT_EQ(controls.cropButton->text(), "Apply Crop ↵");
    EXPECT_EQ(controls.colourPicker->accessibleName(), "Annotation colour");
    EXPECT_EQ(controls.widthPicker->accessibleName(), "Stroke thickness");
    EXPECT_EQ(controls.textSizePicker->accessibleName(), "Text size");
    EXPECT_EQ(controls.measurementUnits->accessibleName(), "Measurement units");
    EXPECT_EQ(controls.editTextButton->toolTip(),
              "Type directly on the image. Escape returns to Select. Edges resize the box; four corners scale text.");
    QStringList railTitles;
    for (const ToolRailButton* button : controls.toolButtons) {
        railTitles.append(button->accessibleName());
        // Comparing the two conditions catches both a first button that is not checked and a
        // second one that is.
        EXPECT_EQ(button->isChecked(), button == controls.toolButtons.front());
    }
    // The order counts as well as the names: the twelfth button matches tab 11 of the tool picker,
    // though the tab has the shorter title.
    EXPECT_EQ(railTitles, QStringList({"Select", "Arrow", "Crop", "Text", "Highlight", "Freehand", "Counter",
                                       "Spotlight", "Rectangle", "Oval", "Line", "Colour picker"}));
    // This has to stop the test on a mismatch, because the next line reads the row at index 1.
    ASSERT_EQ(controls.inspectorRows.size(), 3);
    EXPECT_EQ(controls.inspectorRows[1].second, controls.widthPicker.data());
}

// Asks for 500 × 300 and expects 840 × 560. The fixed widths in the last check add up to 305, so
// in a central widget 840 wide the canvas's scroll view would get 535.
TEST(EditorWindow, CannotBeMadeSmallerThanItsMinimum) {
    BuiltDelegate fixture;
    EditorWindow& window = *fixture.delegate->session().editor();
    fixture.delegate->session().showEditorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    window.resize(500, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size().width() >= 840 && window.size().height() >= 560; },
                                TestSupport::stateDeadline));
    // The wait accepts any size from the minimum up; this asks for exactly the minimum.
    EXPECT_EQ(window.size(), QSize(840, 560));
    // The inspector keeps its width; the canvas takes what is left.
    EXPECT_EQ(fixture.delegate->session().controls().scroll->width() + 240 + 1 + 10 + 10 + 32 + 12,
              window.centralWidget()->width());
}

TEST(EditorWindow, ClosingHidesAndShowEditorBringsItBack) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    showActiveEditor(delegate);
    // Kept for the comparison at the end: showing the editor again must bring back this document
    // and not load another.
    const auto document = delegate.session().canvas()->document();
    delegate.commands.perform(Command::closeWindow);
    EXPECT_FALSE(delegate.session().editor()->isVisible());
    delegate.commands.perform(Command::showEditor);
    EXPECT_TRUE(delegate.session().editor()->isVisible());
    EXPECT_EQ(delegate.session().canvas()->document(), document);
}

// Closing, from the menu or the window manager, hides the editor but keeps
// its native window, so the next capture's editor is that same window.
TEST(EditorWindow, ClosingKeepsTheNativeWindow) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    showActiveEditor(delegate);
    EditorWindow& editor = *delegate.session().editor();
    // internalWinId only reports the id. winId would create a native window where there is none
    // and so could hide that the old one was lost.
    const WId native = editor.internalWinId();
    ASSERT_NE(native, 0u);

    delegate.commands.perform(Command::closeWindow);
    EXPECT_FALSE(editor.isVisible());
    // The handle of the QWindow is its platform window, which is null once the native window is
    // destroyed. Being hidden must not lead to that.
    ASSERT_NE(editor.windowHandle(), nullptr);
    EXPECT_NE(editor.windowHandle()->handle(), nullptr);
    EXPECT_EQ(editor.internalWinId(), native);

    delegate.commands.perform(Command::showEditor);
    // The window has to be on screen again before the window manager is asked to close it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, TestSupport::stateDeadline));
    EXPECT_EQ(editor.internalWinId(), native);

    // The window manager's close button: it asks the window to delete itself.
    askWindowManagerToClose(quint32(native));
    // The request passes through the window manager, another process, so the hiding is waited for
    // here, unlike after the command above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.isVisible(); }, TestSupport::stateDeadline));
    EXPECT_NE(editor.windowHandle()->handle(), nullptr);
    EXPECT_EQ(editor.internalWinId(), native);
}

// A closed editor keeps the document it shows and, once it has stayed
// closed, nothing drawn for it: neither the window's buffer nor the
// canvas's renders.
TEST(EditorWindow, AClosedEditorKeepsItsDocumentAndNoDrawing) {
    // With no delay the release is due as soon as the editor is hidden. Declared before the
    // fixture, the setting outlives the delegate.
    const HiddenReleaseDelay delay(std::chrono::milliseconds(0));
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    showActiveEditor(delegate);
    EditorWindow& editor = *delegate.session().editor();
    const CanvasView& canvas = *delegate.session().canvas();
    // The canvas must have drawn something first, or finding zero bytes later would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.renderer().keptBytes() > 0; }, TestSupport::stateDeadline));
    ASSERT_EQ(editor.backingStore()->size(), editor.size());
    const auto document = canvas.document();

    delegate.commands.perform(Command::closeWindow);
    ASSERT_FALSE(editor.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas.renderer().keptBytes() == 0; }, TestSupport::stateDeadline));
    // An area of at most 1 allows an empty buffer or one of a single pixel. At the minimum size of
    // 840 × 560 a full buffer would have 470,400.
    EXPECT_LE(editor.backingStore()->size().width() * editor.backingStore()->size().height(), 1);
    EXPECT_EQ(canvas.document(), document);

    delegate.commands.perform(Command::showEditor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas.renderer().keptBytes() > 0; }, TestSupport::stateDeadline))
        << "the canvas draws again";
    EXPECT_EQ(editor.backingStore()->size(), editor.size());
}

// An editor hidden for a moment, as for a capture, shows again at once with
// what it drew into.
TEST(EditorWindow, AnEditorHiddenForAMomentKeepsWhatItDrew) {
    // An hour is far longer than the test runs, so the release cannot fall due within it.
    const HiddenReleaseDelay delay(std::chrono::hours(1));
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    showActiveEditor(delegate);
    EditorWindow& editor = *delegate.session().editor();
    const CanvasView& canvas = *delegate.session().canvas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.renderer().keptBytes() > 0; }, TestSupport::stateDeadline));
    delegate.commands.perform(Command::closeWindow);
    ASSERT_FALSE(editor.isVisible());
    // Gives a release that was wrongly queued the chance to run before the checks; without this
    // turn of the event loop they could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.backingStore()->size(), editor.size());
    EXPECT_GT(canvas.renderer().keptBytes(), 0);
}

TEST(EditorWindow, NothingShowsDuringAnAreaSelection) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    // The selection stays open while the task is held, and its outcome is collected after the
    // cancel below.
    QCoro::Task<CaptureOutcome> selection = fixture.openAreaSelection();
    ASSERT_TRUE(delegate.capturing().selecting());
    // Drops what opening the selection recorded, so the later check for no events covers only the
    // two calls made during it.
    fixture.harness.events.clear();
    int reportWindows = 0;
    // Counts attempts to make a report window in place of making one. The count has to stay at
    // zero, so the null result should never be used.
    delegate.reporting().window.make = [&reportWindows]() -> std::unique_ptr<SupportReportController> {
        ++reportWindows;
        return nullptr;
    };
    delegate.session().showEditorWindow();
    delegate.reporting().reportProblem();
    EXPECT_FALSE(delegate.session().editor()->isVisible());
    EXPECT_EQ(reportWindows, 0);
    EXPECT_TRUE(fixture.events().isEmpty());
    delegate.capturing().cancelSelection();
    // Runs the cancelled selection to its end before the editor is asked for again.
    EXPECT_EQ(TestSupport::awaitTask(std::move(selection)).kind, CaptureOutcome::cancelled);
    // The same call that did nothing before now shows the editor, so it was the open selection
    // that held it back.
    delegate.session().showEditorWindow();
    EXPECT_TRUE(delegate.session().editor()->isVisible());
}

TEST(LiveTestScreen, ShowingTwiceGivesOneWindow) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().showFixtureWindow();
    FixtureWindow* first = delegate.shell().fixture();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first, TestSupport::stateDeadline));
    delegate.shell().showFixtureWindow();
    EXPECT_EQ(delegate.shell().fixture(), first);
    int windows = 0;
    // The top-level widgets include hidden ones, so a second window that was made but not shown
    // would be counted too.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        windows += dynamic_cast<const FixtureWindow*>(widget) != nullptr;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(first->windowTitle(), "Vantrel Test Screen — live counter");
    EXPECT_TRUE(first->view()->isLive());

    // Closing stops the live view but keeps the window: the next call has to return the same
    // object, visible and live again.
    first->close();
    EXPECT_FALSE(first->view()->isLive());
    delegate.shell().showFixtureWindow();
    EXPECT_EQ(delegate.shell().fixture(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->view()->isLive());
}

TEST(CropSelection, BareReturnCropsFromTheCanvas) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    int crops = 0;
    // Puts a counter in place of the real crop, so the image and the selection stay as they are
    // and only the key's route is tested.
    delegate.commands.set(Command::crop, [&crops](QObject*) { ++crops; });
    showActiveEditor(delegate);
    // Crop Selection is enabled, as its shortcut needs, once a crop
    // rectangle is drawn.
    delegate.session().canvas()->setSelection(QRectF(10, 10, 40, 30));
    // The menus' enabled state is worked out again here, now that there is a selection.
    delegate.session().validateMenus();
    delegate.session().canvas()->setFocus();
    QTest::keyClick(delegate.session().canvas(), Qt::Key_Return);
    EXPECT_EQ(crops, 1);
    // Return with Control held is not the shortcut, so the count stays at 1.
    QTest::keyClick(delegate.session().canvas(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(crops, 1);
}

TEST(CropSelection, TextInputsKeepReturn) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    int crops = 0;
    delegate.commands.set(Command::crop, [&crops](QObject*) { ++crops; });
    // The counter's number field in its inspector section.
    QLineEdit* field = delegate.session().controls().counterNumberField;
    // Adding the field to this layout makes it a child of the section's widget and so part of the
    // editor window, where it can take the focus.
    delegate.session().controls().counterControls->layout()->addWidget(field);
    showActiveEditor(delegate);
    // The field takes input with the counter tool.
    delegate.session().canvas()->setTool(CanvasTool::counter);
    // Brings the inspector in line with the tool just set, before the field is given the focus.
    delegate.session().refreshEditor();
    // With a selection and validated menus, Crop is ready to run, so a Return that slipped past
    // the text inputs would be counted.
    delegate.session().canvas()->setSelection(QRectF(10, 10, 40, 30));
    delegate.session().validateMenus();

    // Shows that the field itself received the Return, not merely that no crop followed.
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns.size(), 1);

    // The inline text editor.
    delegate.session().textEditing().begin(
        TextAnnotation(QUuid::createUuid(), {40, 40}, QStringLiteral("a"), 32, ArrowColour::red), true);
    // The editor's input is read on the next line, so the test cannot go on without one.
    ASSERT_NE(delegate.session().textEditing().editor(), nullptr);
    InlineTextView* input = delegate.session().textEditing().editor()->input();
    // Keys sent before the inline editor has the focus would not test what typing into it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, TestSupport::stateDeadline));
    // Return has to add a line break: the text starts as "a", and the "b" typed next lands on the
    // second line.
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, QStringLiteral("b"));
    EXPECT_EQ(input->text(), "a\nb");
    // One count covers both inputs, the number field and the inline editor.
    EXPECT_EQ(crops, 0);
}

// Holds the operation gate, presses the shortcut from outside the process, and expects the metrics
// line and the request but no selection.
TEST(HotKey, WritesItsLineEvenWhenTheCaptureIsRefused) {
    // The key press comes from xdotool, so this test turns on the global registration that the
    // others leave off.
    BuiltDelegate fixture(true);
    AppDelegate& delegate = *fixture.delegate;
    std::vector<CaptureAction> requests;
    QObject::connect(&delegate.capturing(), &CaptureController::requested,
                     [&](const CaptureRequest& request) { requests.push_back(*request.action); });
    // An empty error message after the start is taken as the sign that the shortcuts were
    // registered; otherwise the test stops here and prints it.
    delegate.shortcutManager().start();
    ASSERT_TRUE(delegate.shortcutManager().errorMessage().isEmpty())
        << delegate.shortcutManager().errorMessage().toStdString();
    // The capture workflow refuses while the gate is held; the line comes first.
    const std::optional<QUuid> token = delegate.operations.begin();
    // Rows of earlier tests may already be there, so the wait below looks for exactly one more
    // than this.
    const int before = rowsNamed("global_hotkey");
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+6")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsNamed("global_hotkey") == before + 1; }, TestSupport::stateDeadline));
    // The line's id is the raw value of the action, which ties the row to the area capture and not
    // to some other shortcut.
    EXPECT_EQ(lastRowNamed("global_hotkey").value("id").toUInt(), CaptureAction(CaptureAction::area).rawValue());
    EXPECT_EQ(requests, std::vector<CaptureAction>{CaptureAction::area});
    // The token taken before the key press still holds the gate: the refused capture neither ended
    // that operation nor replaced it.
    EXPECT_TRUE(delegate.operations.isCurrent(*token));
    EXPECT_FALSE(delegate.capturing().selecting());
    delegate.operations.finish(*token);
    delegate.shortcutManager().stop();
}
