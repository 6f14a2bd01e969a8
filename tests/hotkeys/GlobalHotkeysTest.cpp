#include "hotkeys/HotkeyManager.h"

#include "document/LabError.h"
#include "platform/KeyboardLayout.h"

#include "OtherClient.h"
#include "Programs.h"
#include "ScratchSuite.h"
#include "TestSupport.h"
#include "TypingWindow.h"
#include "UnwritableSettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;

constexpr quint16 controlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
constexpr quint16 numLock = XCB_MOD_MASK_2; // as the fixture's keymap has it
constexpr quint16 lockStates[] = {0, XCB_MOD_MASK_LOCK, numLock, XCB_MOD_MASK_LOCK | numLock};
// X keycodes of the digit keys 5 to 8 and of K.
constexpr quint8 key5 = 14, key6 = 15, key7 = 16, key8 = 17, keyK = 45;

// Sends keys through the XTest extension, as a user's keyboard would.
void typeKeys(const QStringList& keys) { ASSERT_TRUE(TestSupport::xdotool(QStringList{u"key"_qs} + keys)); }

// A started manager with the default shortcuts that records its actions.
class StartedManager {
public:
    StartedManager() : manager(suite.store) {
        manager.onAction = [this](CaptureAction action) { actions.push_back(action); };
        manager.onChange = [this] { ++changes; };
        manager.start();
    }

    // Waits for the given number of actions.
    bool waitForActions(size_t count) {
        return QTest::qWaitFor([&] { return actions.size() >= count; }, TestSupport::stateDeadline);
    }

    ScratchSuite suite;
    HotkeyManager manager;
    std::vector<CaptureAction> actions;
    int changes = 0;
};

// Turns a lock key on for its lifetime (it toggles with each press).
class LockOn {
public:
    explicit LockOn(const char* key) : m_key(key) {
        if (m_key) typeKeys({QString::fromLatin1(m_key)});
    }
    ~LockOn() {
        if (m_key) typeKeys({QString::fromLatin1(m_key)});
    }

private:
    const char* m_key;
};

struct LockRow {
    const char* name;
    const char* lockKey;
    quint16 lockMask;
};

class PressWithLocks : public testing::TestWithParam<LockRow> {};

TEST_P(PressWithLocks, OnePressGivesOneQueuedAction) {
    const LockRow& row = GetParam();
    StartedManager started;
    ASSERT_EQ(started.manager.errorMessage(), QString());
    EXPECT_EQ(started.changes, 1);
    const LockOn lock(row.lockKey);
    EXPECT_EQ(OtherClient().modifierState() & (XCB_MOD_MASK_LOCK | numLock), row.lockMask);
    // The area press after it shows that no second full-screen action follows.
    typeKeys({u"ctrl+shift+5"_qs, u"ctrl+shift+6"_qs});
    ASSERT_TRUE(started.waitForActions(2));
    EXPECT_EQ(started.actions, (std::vector<CaptureAction>{A::full, A::area}));
}

INSTANTIATE_TEST_SUITE_P(Table, PressWithLocks,
                         testing::Values(LockRow{"no_lock", nullptr, 0},
                                         LockRow{"caps_lock", "Caps_Lock", XCB_MOD_MASK_LOCK},
                                         LockRow{"num_lock", "Num_Lock", numLock}),
                         TestSupport::RowName());

TEST(GlobalHotkeys, StopReleasesEveryGrab) {
    StartedManager started;
    ASSERT_EQ(started.manager.errorMessage(), QString());
    OtherClient other;
    EXPECT_EQ(other.grab(key5, controlShift), XCB_ACCESS);
    EXPECT_EQ(other.grab(key5, controlShift | XCB_MOD_MASK_LOCK), XCB_ACCESS);
    started.manager.stop();
    for (const quint8 key : {key5, key6, key7, key8}) {
        for (const quint16 locks : lockStates) {
            EXPECT_EQ(other.grab(key, controlShift | locks), 0) << int(key) << " " << locks;
        }
    }
}

TEST(GlobalHotkeys, ADestroyedManagerHoldsNoGrab) {
    { StartedManager started; }
    OtherClient other;
    EXPECT_EQ(other.grab(key5, controlShift), 0);
    EXPECT_EQ(other.grab(key8, controlShift | XCB_MOD_MASK_LOCK), 0);
}

// Registration is all or nothing: the clash is named, the key stays with
// the client that holds it, and no grab of ours is left behind.
TEST(GlobalHotkeys, AKeyHeldByAnotherClientIsNamedAndLeavesNoGrabOfOurs) {
    OtherClient holder;
    ASSERT_EQ(holder.hold(key6, controlShift), 0);
    StartedManager started;
    EXPECT_EQ(started.manager.errorMessage(),
              u"Area: Ctrl+Shift+6 is already used by another application. Choose a different shortcut. Global "
              u"shortcuts are inactive; use the menu or Settings."_qs);
    EXPECT_EQ(started.changes, 1);
    OtherClient probe;
    for (const quint8 key : {key5, key7, key8}) {
        for (const quint16 locks : lockStates) {
            EXPECT_EQ(probe.grab(key, controlShift | locks), 0) << int(key) << " " << locks;
        }
    }
    EXPECT_EQ(probe.grab(key6, controlShift | XCB_MOD_MASK_LOCK), 0);
    typeKeys({u"ctrl+shift+6"_qs});
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder.receivedPress(key6); }, TestSupport::stateDeadline));
    QCoreApplication::processEvents();
    EXPECT_TRUE(started.actions.empty());
}

// Once the user moves the clashing action to a free key, every shortcut works.
TEST(GlobalHotkeys, MovingTheHeldShortcutElsewhereRegistersEveryShortcut) {
    OtherClient holder;
    ASSERT_EQ(holder.hold(key6, controlShift), 0);
    StartedManager started;
    ASSERT_FALSE(started.manager.errorMessage().isEmpty());
    Bindings bindings = HotkeyManager::defaultBindings();
    bindings[A::area] = Shortcut{0x28, Shortcut::control | Shortcut::option, u"k"_qs};
    started.manager.save(bindings);
    EXPECT_EQ(started.manager.errorMessage(), QString());
    typeKeys({u"ctrl+alt+k"_qs, u"ctrl+shift+7"_qs});
    ASSERT_TRUE(started.waitForActions(2));
    EXPECT_EQ(started.actions, (std::vector<CaptureAction>{A::area, A::window}));
}

// A stored key code without a key on this keyboard.
TEST(GlobalHotkeys, AKeyTheKeyboardLacksIsNamed) {
    StartedManager started;
    ASSERT_EQ(started.manager.errorMessage(), QString());
    try {
        started.manager.save({{A::full, Shortcut{0x34, Shortcut::control | Shortcut::option, u"x"_qs}}});
        FAIL() << "saved a key the keyboard lacks";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(),
                  u"Full screen: Ctrl+Alt+X has no key on this keyboard. Choose a different shortcut."_qs);
    }
    EXPECT_EQ(started.manager.bindings(), HotkeyManager::defaultBindings());
}

TEST(GlobalHotkeys, AFailedSaveKeepsThePreviousTableInForceAndStored) {
    OtherClient holder;
    ASSERT_EQ(holder.hold(keyK, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    StartedManager started;
    ASSERT_EQ(started.manager.errorMessage(), QString());
    const int changesBefore = started.changes;
    const Shortcut controlOptionK{0x28, Shortcut::control | Shortcut::option, u"k"_qs};
    try {
        started.manager.save({{A::area, controlOptionK}});
        FAIL() << "saved a key another client holds";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(),
                  u"Area: Ctrl+Alt+K is already used by another application. Choose a different shortcut."_qs);
    }
    EXPECT_EQ(started.manager.bindings(), HotkeyManager::defaultBindings());
    EXPECT_FALSE(started.suite.store->hasStoredValue(u"shortcutsV2"_qs));
    EXPECT_EQ(started.manager.errorMessage(), QString());
    EXPECT_EQ(started.changes, changesBefore + 1);
    typeKeys({u"ctrl+shift+6"_qs});
    ASSERT_TRUE(started.waitForActions(1));
    EXPECT_EQ(started.actions, std::vector<CaptureAction>{A::area});
}

TEST(GlobalHotkeys, ATableThatCannotBeStoredKeepsThePreviousKeysWorking) {
    StartedManager started;
    ASSERT_EQ(started.manager.errorMessage(), QString());
    {
        const UnwritableSettings unwritable;
        const Shortcut controlOptionK{0x28, Shortcut::control | Shortcut::option, u"k"_qs};
        EXPECT_THROW(started.manager.save({{A::area, controlOptionK}}), LabError);
    }
    EXPECT_EQ(OtherClient().grab(keyK, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    typeKeys({u"ctrl+shift+6"_qs});
    ASSERT_TRUE(started.waitForActions(1));
    EXPECT_EQ(started.actions, std::vector<CaptureAction>{A::area});
}

// How long the server waits before a held key repeats, in milliseconds,
// as xset reads it; 0 when it does not repeat.
int autoRepeatDelay() {
    QProcess xset;
    xset.start(u"xset"_qs, {u"q"_qs});
    if (!xset.waitForFinished(TestSupport::stateDeadline)) return 0;
    const QString settings = QString::fromLatin1(xset.readAllStandardOutput());
    if (!settings.contains(QRegularExpression(u"auto repeat:\\s+on"_qs))) return 0;
    const QRegularExpressionMatch delay = QRegularExpression(u"auto repeat delay:\\s+(\\d+)"_qs).match(settings);
    return delay.hasMatch() ? delay.captured(1).toInt() : 0;
}

// X keycodes of the letters of "hello", and of the left Control and Shift.
constexpr quint8 keyH = 43, keyE = 26, keyL = 46, keyO = 32, keyControl = 37, keyShift = 50;

// The keys pressed in the window but the modifier keys, with their states.
std::vector<TypingWindow::Key> typed(const TypingWindow& window) {
    std::vector<TypingWindow::Key> keys;
    for (const TypingWindow::Key& key : window.keys())
        if (key.press && key.keycode != keyControl && key.keycode != keyShift) keys.push_back(key);
    return keys;
}

// How a hand goes from the full-screen shortcut, Ctrl+Shift+5, on to typing
// "hello" into the focused window, as xdotool's arguments.
struct HandRow {
    const char* name;
    QStringList hand;
    // Whether the hand holds the shortcut's key past the server's repeat delay.
    bool repeats;
    const char* lockKey = nullptr;
};

class TypingOnAfterAHotKey : public testing::TestWithParam<HandRow> {};

// How long the repeating hands hold the key, in milliseconds: long enough
// for the server to repeat it (660 ms by default).
constexpr int heldPastTheRepeatDelay = 1500;
const QString pastTheRepeatDelay = QString::number(heldPastTheRepeatDelay / 1000.0);

// The keys typed while the shortcut's key is down reach the window the user
// types in, whole and in order, with their own modifiers, and the shortcut
// acts once; its key and its repeats type nothing there. The window reads
// its keys while this thread's event loop stands still (xdotool runs to its
// end first), so none of it waits for the application's main thread.
TEST_P(TypingOnAfterAHotKey, TheWordReachesTheFocusedWindowAndTheShortcutActsOnce) {
    const HandRow& row = GetParam();
    if (row.repeats) {
        const int delay = autoRepeatDelay();
        ASSERT_GT(delay, 0) << "the server does not repeat held keys";
        ASSERT_LT(delay, heldPastTheRepeatDelay) << "the hand lets go before the key repeats";
    }
    StartedManager started;
    ASSERT_EQ(started.manager.errorMessage(), QString());
    const LockOn lock(row.lockKey);
    TypingWindow window;
    ASSERT_TRUE(window.takeFocus());
    ASSERT_TRUE(TestSupport::xdotool(row.hand));
    ASSERT_TRUE(window.waitFor([&] { return window.released(keyO); })) << "the keys did not reach the window";
    std::vector<quint8> word;
    for (const TypingWindow::Key& key : typed(window)) {
        word.push_back(key.keycode);
        EXPECT_EQ(key.state & controlShift, 0) << int(key.keycode);
    }
    EXPECT_EQ(word, (std::vector<quint8>{keyH, keyE, keyL, keyL, keyO}));
    // Once the key is up, it is free again with fewer modifiers, for other
    // clients and for typing.
    OtherClient other;
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.grab(key5, 0) == 0 && other.grab(key5, XCB_MOD_MASK_CONTROL) == 0; },
                                TestSupport::stateDeadline));
    // The area press after it shows that no second full-screen action follows.
    typeKeys({u"ctrl+shift+6"_qs});
    ASSERT_TRUE(started.waitForActions(2));
    EXPECT_EQ(started.actions, (std::vector<CaptureAction>{A::full, A::area}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypingOnAfterAHotKey,
    testing::Values(
        // A fast typist: "h" goes down before the shortcut's key is up.
        HandRow{"rollingIntoTheWord",
                {u"keydown"_qs, u"ctrl"_qs,    u"sleep"_qs,   u"0.03"_qs,  u"keydown"_qs, u"shift"_qs, u"sleep"_qs,
                 u"0.03"_qs,    u"keydown"_qs, u"5"_qs,       u"sleep"_qs, u"0.03"_qs,    u"keyup"_qs, u"shift"_qs,
                 u"keyup"_qs,   u"ctrl"_qs,    u"keydown"_qs, u"h"_qs,     u"keyup"_qs,   u"5"_qs,     u"keyup"_qs,
                 u"h"_qs,       u"key"_qs,     u"e"_qs,       u"l"_qs,     u"l"_qs,       u"o"_qs},
                false},
        // The modifiers up first, the word typed while the key is still down.
        HandRow{"modifiersUpFirst",
                {u"keydown"_qs, u"ctrl+shift+5"_qs, u"sleep"_qs, u"0.3"_qs, u"keyup"_qs, u"ctrl+shift"_qs, u"key"_qs,
                 u"h"_qs, u"e"_qs, u"l"_qs, u"l"_qs, u"o"_qs, u"keyup"_qs, u"5"_qs},
                false},
        // The key held alone until it repeats, then the word.
        HandRow{"keyRepeatingAlone",
                {u"keydown"_qs, u"ctrl+shift+5"_qs, u"sleep"_qs, u"0.3"_qs, u"keyup"_qs, u"ctrl+shift"_qs, u"sleep"_qs,
                 pastTheRepeatDelay, u"key"_qs, u"h"_qs, u"e"_qs, u"l"_qs, u"l"_qs, u"o"_qs, u"keyup"_qs, u"5"_qs},
                true},
        HandRow{"keyRepeatingAloneWithNumLock",
                {u"keydown"_qs, u"ctrl+shift+5"_qs, u"sleep"_qs, u"0.3"_qs, u"keyup"_qs, u"ctrl+shift"_qs, u"sleep"_qs,
                 pastTheRepeatDelay, u"key"_qs, u"h"_qs, u"e"_qs, u"l"_qs, u"l"_qs, u"o"_qs, u"keyup"_qs, u"5"_qs},
                true,
                "Num_Lock"},
        // The whole shortcut held until it repeats, then the word.
        HandRow{"shortcutRepeating",
                {u"keydown"_qs, u"ctrl+shift+5"_qs, u"sleep"_qs, pastTheRepeatDelay, u"keyup"_qs, u"ctrl+shift"_qs,
                 u"key"_qs, u"h"_qs, u"e"_qs, u"l"_qs, u"l"_qs, u"o"_qs, u"keyup"_qs, u"5"_qs},
                true}),
    TestSupport::RowName());

TEST(GlobalHotkeys, DisabledActionsAreNotGrabbed) {
    StartedManager started;
    OtherClient other;
    QSet<CaptureAction> enabled(CaptureAction::allCases().begin(), CaptureAction::allCases().end());
    enabled.remove(A::area);
    started.manager.setEnabledActions(enabled);
    EXPECT_EQ(other.grab(key6, controlShift), 0);
    EXPECT_EQ(other.grab(key5, controlShift), XCB_ACCESS);
    enabled.insert(A::area);
    started.manager.setEnabledActions(enabled);
    EXPECT_EQ(other.grab(key6, controlShift), XCB_ACCESS);
    EXPECT_EQ(started.manager.bindings(), HotkeyManager::defaultBindings());
}

TEST(KeyboardLayoutOnX11, ReadsTheServersKeymap) {
    EXPECT_EQ(KeyboardLayout::unmodifiedText(key5), u"5"_qs);
    EXPECT_EQ(KeyboardLayout::unmodifiedText(38), u"a"_qs);
    EXPECT_EQ(KeyboardLayout::unmodifiedText(67), QString()); // F1 types nothing
}

} // namespace
