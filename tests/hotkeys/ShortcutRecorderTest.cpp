/*
 * Drives a ShortcutRecorder widget through its states: idle, recording, and back by a commit, a
 * cancel or a loss of focus. Most tests use a window that holds the recorder beside a line edit
 * and logs each onRecording and onCommit call, so they can check the order of calls as well as the
 * texts shown. Keys are mostly sent straight to the recorder with an X keycode, because a recorded
 * shortcut keeps the key's position and not just its symbol.
 */
#include "hotkeys/ShortcutRecorder.h"

#include "KeyPresses.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The binding most tests start from, so that a recording that ends has a known text, Ctrl+Shift+6,
// to go back to.
const Shortcut areaDefault{22, Shortcut::control | Shortcut::shift, QStringLiteral("6")};

// A recorder in an active window, with every callback recorded.
class RecorderWindow {
public:
    // Both widgets are created without a parent; adding them to the window's layout hands them to
    // the window, which deletes them.
    RecorderWindow() : recorder(new ShortcutRecorder), other(new QLineEdit) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(recorder);
        layout->addWidget(other);
        recorder->onRecording = [this](bool recording) { recordingCalls.push_back(recording); };
        recorder->onCommit = [this](const Shortcut& shortcut) { commits.push_back(shortcut); };
        window.show();
        QApplication::setActiveWindow(&window);
        // Kept as a result because a fatal gtest assertion cannot be used in a constructor. Tests
        // that depend on the window being active assert it themselves.
        activated = QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline);
    }

    // Delivers the press directly and returns once it has been handled, so the checks can follow
    // at once. It passes by Qt's shortcut handling, unlike QTest::keyClick.
    void press(KeyPresses::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event = KeyPresses::press(key, modifiers);
        QApplication::sendEvent(recorder, &event);
    }

    // Declared before the window, so they outlive the recorder it deletes:
    // a recording recorder loses the focus as the window goes, and says so.
    std::vector<bool> recordingCalls;
    std::vector<Shortcut> commits;
    QWidget window;
    ShortcutRecorder* recorder;
    QLineEdit* other;
    bool activated = false;
};

// Without an action name the accessible name is just the text; with one it reads "Area shortcut,
// Ctrl+Shift+6". Both setters have to refresh it.
TEST(ShortcutRecorder, ShowsItsBindingOrAnInvitation) {
    ShortcutRecorder recorder;
    EXPECT_EQ(recorder.text(), u"Record shortcut"_qs);
    EXPECT_EQ(recorder.toolTip(), u"Click to record a shortcut."_qs);
    EXPECT_EQ(recorder.accessibleName(), u"Record shortcut"_qs);
    recorder.setActionName(u"Smart Capture"_qs);
    EXPECT_EQ(recorder.accessibleName(), u"Smart Capture shortcut, Record shortcut"_qs);
    recorder.setActionName(u"Area"_qs);
    recorder.setBinding(areaDefault);
    EXPECT_EQ(recorder.text(), u"Ctrl+Shift+6"_qs);
    EXPECT_EQ(recorder.accessibleName(), u"Area shortcut, Ctrl+Shift+6"_qs);
}

// A click must both start the recording and take the keyboard focus, or the keys would go to
// another widget.
TEST(ShortcutRecorder, ClickStartsRecording) {
    RecorderWindow fixture;
    ASSERT_TRUE(fixture.activated);
    fixture.recorder->setActionName(u"Area"_qs);
    fixture.recorder->setBinding(areaDefault);
    QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    EXPECT_TRUE(fixture.recorder->isRecording());
    EXPECT_TRUE(fixture.recorder->hasFocus());
    EXPECT_EQ(fixture.recordingCalls, std::vector<bool>{true});
    EXPECT_EQ(fixture.recorder->text(), u"Press keys…"_qs);
    EXPECT_EQ(fixture.recorder->toolTip(), u"Press a key combination. Escape cancels."_qs);
    EXPECT_EQ(fixture.recorder->accessibleName(), u"Area shortcut, Press keys…"_qs);
}

// A refused combination does not end the recording. The hint replaces the button's text alone,
// while the tool tip and the accessible name keep their recording texts, and the next valid press
// commits.
TEST(ShortcutRecorder, ShiftAloneAsksForAModifierAndAValidComboCommits) {
    RecorderWindow fixture;
    fixture.recorder->setActionName(u"Area"_qs);
    fixture.recorder->setBinding(areaDefault);
    fixture.recorder->record();
    fixture.press(KeyPresses::letterA, Qt::ShiftModifier);
    EXPECT_TRUE(fixture.recorder->isRecording());
    EXPECT_EQ(fixture.recorder->text(), u"Include Ctrl, Alt or Meta"_qs);
    EXPECT_EQ(fixture.recorder->toolTip(), u"Press a key combination. Escape cancels."_qs);
    EXPECT_EQ(fixture.recorder->accessibleName(), u"Area shortcut, Press keys…"_qs);
    EXPECT_TRUE(fixture.commits.empty());

    fixture.press(KeyPresses::digit5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(fixture.recorder->isRecording());
    EXPECT_EQ(fixture.recordingCalls, (std::vector<bool>{true, false}));
    // The X keycode 14 of the digit 5 becomes key code 23, and Ctrl+Shift becomes 4096 + 512 =
    // 4608.
    EXPECT_EQ(fixture.commits, (std::vector<Shortcut>{{23, 4608, u"5"_qs}}));
    // The owner shows a new binding once it has saved it.
    EXPECT_EQ(fixture.recorder->text(), u"Ctrl+Shift+6"_qs);
}

// Escape cancels even with Meta held, which would otherwise make a valid combination, so it cannot
// be recorded as a shortcut.
TEST(ShortcutRecorder, EscapeCancelsWithoutCommitting) {
    RecorderWindow fixture;
    fixture.recorder->setBinding(areaDefault);
    fixture.recorder->record();
    fixture.press(KeyPresses::escape, Qt::MetaModifier);
    EXPECT_FALSE(fixture.recorder->isRecording());
    EXPECT_EQ(fixture.recorder->text(), u"Ctrl+Shift+6"_qs);
    EXPECT_EQ(fixture.recorder->toolTip(), u"Click to record a shortcut."_qs);
    EXPECT_EQ(fixture.recordingCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(fixture.commits.empty());
    EXPECT_EQ(fixture.recorder->binding(), areaDefault);
}

// Cancelling while idle, before or after a recording, must not call onRecording, so its owner sees
// one false for each true.
TEST(ShortcutRecorder, CancelEndsARecordingOnceAndOnlyARecording) {
    RecorderWindow fixture;
    fixture.recorder->setBinding(areaDefault);
    fixture.recorder->cancel();
    EXPECT_TRUE(fixture.recordingCalls.empty());
    fixture.recorder->record();
    fixture.recorder->cancel();
    fixture.recorder->cancel();
    EXPECT_FALSE(fixture.recorder->isRecording());
    EXPECT_EQ(fixture.recorder->text(), u"Ctrl+Shift+6"_qs);
    EXPECT_EQ(fixture.recordingCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(fixture.commits.empty());
}

// The press of Ctrl itself is the start of a combination and not a wrong one, so the text must not
// change to the hint about modifiers.
TEST(ShortcutRecorder, AModifierPressedAloneKeepsWaiting) {
    RecorderWindow fixture;
    fixture.recorder->record();
    fixture.press(KeyPresses::control, Qt::ControlModifier);
    EXPECT_TRUE(fixture.recorder->isRecording());
    EXPECT_EQ(fixture.recorder->text(), u"Press keys…"_qs);
}

// First shows that Meta+Q triggers the window's action while idle, since a count that stays the
// same during recording would otherwise prove nothing.
TEST(ShortcutRecorder, CommandQIsRecordedNotPerformed) {
    RecorderWindow fixture;
    ASSERT_TRUE(fixture.activated);
    QAction quit;
    quit.setShortcut(QKeySequence(Qt::META | Qt::Key_Q));
    fixture.window.addAction(&quit);
    int fired = 0;
    QObject::connect(&quit, &QAction::triggered, [&] { ++fired; });
    fixture.recorder->setFocus();
    QTest::keyClick(fixture.recorder, Qt::Key_Q, Qt::MetaModifier);
    ASSERT_EQ(fired, 1) << "the shortcut must fire while not recording";

    fixture.recorder->record();
    // While recording, the recorder has to keep this key from the window's action. QTest::keyClick
    // goes through Qt's shortcut handling but carries no X keycode.
    QTest::keyClick(fixture.recorder, Qt::Key_Q, Qt::MetaModifier);
    EXPECT_EQ(fired, 1);
    // Sends the key again with its X keycode. A single commit is expected, so the click before it
    // must not have recorded anything or ended the recording.
    fixture.press(KeyPresses::letterQ, Qt::MetaModifier);
    EXPECT_EQ(fixture.commits, (std::vector<Shortcut>{{12, 256, u"q"_qs}}));
}

// Losing the focus counts as a cancel: the recording ends with one false and no commit. No binding
// was set, so the text goes back to the invitation.
TEST(ShortcutRecorder, MovingTheFocusAwayEndsRecording) {
    RecorderWindow fixture;
    ASSERT_TRUE(fixture.activated);
    fixture.recorder->record();
    // The recorder must hold the focus first, or moving it to the line edit would take nothing
    // away.
    ASSERT_TRUE(fixture.recorder->hasFocus());
    fixture.other->setFocus();
    EXPECT_FALSE(fixture.recorder->isRecording());
    EXPECT_EQ(fixture.recordingCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(fixture.recorder->text(), u"Record shortcut"_qs);
    EXPECT_TRUE(fixture.commits.empty());
}

} // namespace
