/*
 * Drives the Settings window's shortcut recorders with real key presses from xdotool and checks
 * what the user sees and which key grabs the X server grants. A recording lifts the application's
 * own grabs so that the keys reach the recorder. However it ends, by a new shortcut, a refusal,
 * Escape or closing the window, the grabs must come back. Most tests share a fixture that needs
 * the window active before keys are sent, and they wait for the recorder to stop before reading
 * its text, the message label or the bindings. A second X client tells held combinations from free
 * ones.
 */
#include "settings/SettingsController.h"

#include "hotkeys/ShortcutRecorder.h"
#include "settings/SettingsLayout.h"

#include "OtherClient.h"
#include "Programs.h"
#include "SettingsFixture.h"
#include "TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;

constexpr uint16_t controlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// X keycodes of the digit keys 5 and 6.
constexpr uint8_t key5 = 14, key6 = 15;

// Whether our hot keys hold their grabs: another client cannot take them.
bool hotKeysHeld() {
    // Two of the four defaults stand for the whole set: Ctrl+Shift+5 and Ctrl+Shift+6. The probe
    // lives only for this call, so each check starts with a new client.
    OtherClient probe;
    return probe.grab(key5, controlShift) == XCB_ACCESS && probe.grab(key6, controlShift) == XCB_ACCESS;
}

// Not the negation of hotKeysHeld(): with just one of the two combinations grabbed, both functions
// return false. Zero is the X result for a grab that succeeded.
bool hotKeysFree() {
    OtherClient probe;
    return probe.grab(key5, controlShift) == 0 && probe.grab(key6, controlShift) == 0;
}

// A shown, active Settings window on the Shortcuts page over started hot keys.
class ShownSettings : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The wait for activation matters
    // because xdotool sends its keys to whichever window has the focus.
    void SetUp() override {
        ASSERT_EQ(fixture.hotkeys.errorMessage(), QString());
        ASSERT_TRUE(hotKeysHeld());
        SettingsController& window = fixture.window();
        window.selectPage(SettingsController::shortcuts);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    }

    // Recorders are found by object name, built from the action's raw value: A::area gives
    // "recorder.2", the name the last test spells out.
    ShortcutRecorder* recorder(A action) {
        return fixture.find<ShortcutRecorder>(u"recorder.%1"_qs.arg(action.rawValue()));
    }
    QLabel* message() { return fixture.find<QLabel>(u"message"_qs); }

    SettingsFixture fixture{true};
};

struct ReservedRow {
    const char* name;
    const char* keys; // as xdotool names them
    // Only the start of the expected message; the test appends the sentence about the kept
    // shortcuts, which all rows share.
    const char* refusal;
};

class RecordingAReservedCombination : public ShownSettings, public testing::WithParamInterface<ReservedRow> {};

// A refusal must leave three things as they were: the recorder's text, the stored bindings and the
// grabs on the X server. The message shown and the one announced must be the same sentence.
TEST_P(RecordingAReservedCombination, IsRefusedAndTheOldOneStays) {
    ShortcutRecorder* area = recorder(A::area);
    area->click();
    ASSERT_TRUE(area->isRecording());
    EXPECT_TRUE(hotKeysFree()) << "a recording leaves every key to the recorder";
    ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, QString::fromLatin1(GetParam().keys)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->isRecording(); }, TestSupport::stateDeadline));
    const QString refused = QString::fromUtf8(GetParam().refusal) + u" Your previous shortcuts were kept."_qs;
    EXPECT_EQ(message()->text(), refused);
    EXPECT_EQ(message()->palette().color(message()->foregroundRole()), SettingsLayout::failureColour);
    EXPECT_EQ(area->text(), u"Ctrl+Shift+6"_qs);
    // Asserted, not expected, since the next line indexes the first entry. Exactly one also rules
    // out a refusal announced twice.
    ASSERT_EQ(fixture.announcer.said.size(), 1u);
    EXPECT_EQ(fixture.announcer.said[0].first, refused);
    EXPECT_EQ(fixture.hotkeys.bindings(), HotkeyManager::defaultBindings());
    EXPECT_TRUE(hotKeysHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingAReservedCombination,
    testing::Values(ReservedRow{"control_c", "ctrl+c",
                                "That combination is a standard editing/app shortcut. Add another modifier or choose "
                                "another key."},
                    ReservedRow{"control_comma", "ctrl+comma",
                                "That combination is a standard editing/app shortcut. Add another modifier or choose "
                                "another key."},
                    ReservedRow{"control_shift_print", "ctrl+shift+Print",
                                "That is the desktop's screenshot key. Choose another combination so Vantrel does not "
                                "take it over."}),
    TestSupport::RowName());

// Escape ends the new recording and the refusal's sentence with it.
TEST_F(ShownSettings, EscapeAfterARefusalClearsTheRedSentence) {
    ShortcutRecorder* area = recorder(A::area);
    area->click();
    ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, u"ctrl+c"_qs}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->isRecording(); }, TestSupport::stateDeadline));
    // Without a red message at this point, the check for another colour at the end would prove
    // nothing.
    ASSERT_EQ(message()->palette().color(message()->foregroundRole()), SettingsLayout::failureColour);
    area->click();
    ASSERT_TRUE(area->isRecording());
    ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, u"Escape"_qs}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->isRecording(); }, TestSupport::stateDeadline));
    EXPECT_EQ(message()->text(), u"Changes apply immediately. Extra shortcuts start unassigned."_qs);
    EXPECT_NE(message()->palette().color(message()->foregroundRole()), SettingsLayout::failureColour);
    EXPECT_EQ(area->text(), u"Ctrl+Shift+6"_qs);
}

// A combination without a modifier asks for one, in a title shown whole.
TEST_F(ShownSettings, TheRequestForAModifierFitsTheRecorder) {
    // If a recorder is hidden, the disclosure button is clicked first and the test waits until the
    // recorder is exposed, as its width is compared below.
    for (const A action : {A(A::area), A(A::areaCopy)}) {
        ShortcutRecorder* shown = recorder(action);
        if (!shown->isVisible()) {
            fixture.find<QToolButton>(u"shortcutDisclosure"_qs)->click();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown, TestSupport::stateDeadline));
        }
        shown->click();
        ASSERT_TRUE(shown->isRecording());
        // Shift alone does not count as a modifier here, so the recorder asks for Ctrl, Alt or
        // Meta.
        ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, u"shift+a"_qs}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->text() == u"Include Ctrl, Alt or Meta"_qs; },
                                    TestSupport::stateDeadline));
        // Measured while the request is still the recorder's text; after Escape the width would be
        // compared for another title.
        EXPECT_GE(shown->width(), shown->sizeHint().width()) << action.title().toStdString();
        // Ends this recording before the loop starts one on the next recorder.
        ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, u"Escape"_qs}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->isRecording(); }, TestSupport::stateDeadline));
    }
}

// Super takes the place of no reserved modifier: Super+Shift+4 is free to use.
TEST_F(ShownSettings, SuperShiftFourIsAccepted) {
    ShortcutRecorder* area = recorder(A::area);
    area->click();
    ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, u"super+shift+4"_qs}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->isRecording(); }, TestSupport::stateDeadline));
    EXPECT_EQ(message()->text(), u"Area: Meta+Shift+4 is now active."_qs);
    EXPECT_EQ(area->text(), u"Meta+Shift+4"_qs);
}

TEST_F(ShownSettings, ARecordedShortcutIsRegisteredAndShown) {
    ShortcutRecorder* area = recorder(A::area);
    area->click();
    ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, u"ctrl+alt+k"_qs}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->isRecording(); }, TestSupport::stateDeadline));
    EXPECT_EQ(message()->text(), u"Area: Ctrl+Alt+K is now active."_qs);
    EXPECT_EQ(area->text(), u"Ctrl+Alt+K"_qs);
    // Keycode 45 is the K key and Mod1 is Alt. The new combination must be taken, and
    // Ctrl+Shift+6, which it replaced, must be free again for another client.
    EXPECT_EQ(OtherClient().grab(45, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), XCB_ACCESS);
    EXPECT_EQ(OtherClient().grab(key6, controlShift), 0);
}

// The setup departs from the defaults in both directions, with one shortcut added and one cleared,
// so restoring has to remove the first as well as bring back the second.
TEST_F(ShownSettings, RestoreDefaultsLeavesExactlyTheFourDefaults) {
    fixture.window().setShortcut(A::smart, Shortcut{40, Shortcut::control | Shortcut::option, u"k"_qs});
    fixture.window().clearShortcut(A(A::area).rawValue());
    ASSERT_NE(fixture.hotkeys.bindings(), HotkeyManager::defaultBindings());
    for (QPushButton* button : fixture.window().findChildren<QPushButton*>()) {
        if (button->text() == u"Restore defaults") button->click();
    }
    EXPECT_EQ(message()->text(), u"Defaults restored: Ctrl+Shift+5, 6, 7 and 8."_qs);
    EXPECT_EQ(fixture.hotkeys.bindings(), HotkeyManager::defaultBindings());
    EXPECT_EQ(recorder(A::area)->text(), u"Ctrl+Shift+6"_qs);
    // This action has no default, so its recorder goes back to the unassigned title.
    EXPECT_EQ(recorder(A::smart)->text(), u"Record shortcut"_qs);
    EXPECT_TRUE(hotKeysHeld());
}

TEST_F(ShownSettings, ClosingTheWindowInTheMiddleOfARecordingRegistersTheHotKeysAgain) {
    ShortcutRecorder* full = recorder(A::full);
    full->click();
    ASSERT_TRUE(full->isRecording());
    ASSERT_TRUE(hotKeysFree());
    // Nothing waits after this call: the recording must have ended and the grabs must be back by
    // the time close() returns.
    fixture.window().close();
    EXPECT_FALSE(fixture.window().isVisible());
    EXPECT_FALSE(full->isRecording());
    EXPECT_EQ(full->text(), u"Ctrl+Shift+5"_qs);
    EXPECT_TRUE(hotKeysHeld());
}

// Without the focus, which would end the recording by itself as the window
// hides, only the window's own close handling can register them again.
TEST(SettingsWindowClose, RegistersTheHotKeysSuspendedByARecordingThatOutlivesTheFocus) {
    SettingsFixture fixture(true);
    auto* area = fixture.find<ShortcutRecorder>(u"recorder.2"_qs);
    // Started directly, not by a click, because this test neither shows nor activates the window.
    area->record();
    ASSERT_TRUE(area->isRecording());
    ASSERT_TRUE(hotKeysFree());
    fixture.window().close();
    EXPECT_FALSE(area->isRecording());
    EXPECT_EQ(area->text(), u"Ctrl+Shift+6"_qs);
    EXPECT_TRUE(hotKeysHeld());
}

} // namespace
