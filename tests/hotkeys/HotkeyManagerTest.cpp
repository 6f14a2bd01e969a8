/*
 * Exercises a HotkeyManager's bindings from stored settings to queued actions, mostly without
 * taking real keys from the display. Each test gives the manager a scratch settings store, and
 * most pass false as its second argument, which lets saving and registering run without a keyboard
 * handler. Loading picks one source for the bindings, and saving checks a table, registers it and
 * stores it, keeping the previous one when a step fails. Key presses are fed in by hand as a
 * signature and an action number and come out through onAction once the event loop runs.
 */
#include "hotkeys/HotkeyManager.h"

#include "document/LabError.h"

#include "ScratchSuite.h"
#include "TestSupport.h"
#include "UnwritableSettings.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;

// As stored in the table this is 4096 for Ctrl plus 512 for Shift, so 4608 in the JSON below.
constexpr quint32 controlShift = Shortcut::control | Shortcut::shift;
// Stored as 256 for Meta plus 2048 for Alt, which gives the 2304 that the save test expects.
constexpr quint32 commandOption = Shortcut::command | Shortcut::option;

// Builds a shortcut from a key code that names the key's position, not its text. Code 22 is the
// key of the digit 6, for instance, so the character has to be passed along with it for display.
Shortcut key(quint32 keyCode, quint32 modifiers, const char* character) {
    return Shortcut{keyCode, modifiers, QString::fromUtf8(character)};
}

// One starting state of the settings and the bindings that loading must make of it.
struct LoadRow {
    const char* name;
    QVariantMap stored;
    Bindings expected;
    // What the problem says is used instead of a table that cannot be read.
    const char* instead = nullptr;
};

class Loading : public testing::TestWithParam<LoadRow> {};

// Checks the order of the sources. A readable table wins, even an empty one; without one the older
// fullKey, areaKey and modifier settings count; with none of these the defaults apply. A table
// that is there but cannot be read also leaves a problem that names what is used in its place.
TEST_P(Loading, ReadsTheTableElseTheOlderSettingsElseTheDefaults) {
    ScratchSuite suite;
    for (auto it = GetParam().stored.begin(); it != GetParam().stored.end(); ++it)
        suite.store->set(it.key(), it.value());
    HotkeyManager manager(suite.store, false);
    // The constructor reads nothing, so the bindings stay empty until loadBindings runs.
    EXPECT_TRUE(manager.bindings().empty());
    manager.loadBindings();
    EXPECT_EQ(manager.bindings(), GetParam().expected);
    // A row without an "instead" text expects no problem at all, so falling back because nothing
    // was stored must stay silent.
    if (GetParam().instead)
        EXPECT_TRUE(manager.problem() && manager.problem()->contains(u"uses "_qs + GetParam().instead))
            << manager.problem().value_or(u"none"_qs).toStdString();
    else
        EXPECT_EQ(manager.problem(), std::nullopt);
}

// The settings key of the current table. Its value has to be bytes: the same JSON stored as a
// string counts as unreadable, as the row table_stored_as_text shows.
const QString table = QStringLiteral("shortcutsV2");

// In the JSON, "2" is the number of the area action, while "99" belongs to no action and is
// dropped without spoiling the rest of the table. One entry that lacks a member, however, makes
// the whole table unreadable. In the older settings, modifier 1 means Meta+Alt, and 0 or no value
// means Ctrl+Shift. Digits are turned into key codes: fullKey 3 becomes code 20 and areaKey 9
// becomes code 25, while 12 is no digit, so full screen goes back to 5. These settings yield
// bindings for full screen and area alone, not the other defaults.
INSTANTIATE_TEST_SUITE_P(
    Table, Loading,
    testing::Values(
        LoadRow{"nothing_stored", {}, HotkeyManager::defaultBindings()},
        LoadRow{
            "empty_table_even_with_older_settings", {{table, QByteArray("{}")}, {QStringLiteral("fullKey"), 3}}, {}},
        LoadRow{"stored_table",
                {{table, QByteArray(R"({"2":{"keyCode":22,"modifiers":4608,"character":"6"},)"
                                    R"("99":{"keyCode":1,"modifiers":256,"character":"s"}})")}},
                {{A::area, key(22, controlShift, "6")}}},
        LoadRow{"member_without_character",
                {{table, QByteArray(R"({"2":{"keyCode":22,"modifiers":4608}})")}},
                HotkeyManager::defaultBindings(),
                "the default ones"},
        LoadRow{"table_stored_as_text",
                {{table, QStringLiteral(R"({"2":{"keyCode":22,"modifiers":4608,"character":"6"}})")}},
                HotkeyManager::defaultBindings(),
                "the default ones"},
        LoadRow{"unreadable_table_falls_to_older_settings",
                {{table, QByteArray("not json")}, {QStringLiteral("modifier"), 0}},
                {{A::full, key(23, controlShift, "5")}, {A::area, key(22, controlShift, "6")}},
                "those of its earlier version"},
        LoadRow{"older_settings",
                {{QStringLiteral("fullKey"), 3}, {QStringLiteral("areaKey"), 4}, {QStringLiteral("modifier"), 1}},
                {{A::full, key(20, commandOption, "3")}, {A::area, key(21, commandOption, "4")}}},
        LoadRow{"older_modifier_only",
                {{QStringLiteral("modifier"), 0}},
                {{A::full, key(23, controlShift, "5")}, {A::area, key(22, controlShift, "6")}}},
        LoadRow{"older_digit_out_of_range_uses_the_default_digit",
                {{QStringLiteral("fullKey"), 12}, {QStringLiteral("areaKey"), 9}},
                {{A::full, key(23, controlShift, "5")}, {A::area, key(25, controlShift, "9")}}}),
    TestSupport::RowName());

// The older settings hold a digit and no character, so migration has to supply the text itself.
// With fullKey 3 and modifier 1 the shortcut must read Meta+Alt+3.
TEST(HotkeyManager, MigratedShortcutShowsItsDigit) {
    ScratchSuite suite;
    suite.store->set(QStringLiteral("fullKey"), 3);
    suite.store->set(QStringLiteral("modifier"), 1);
    HotkeyManager manager(suite.store, false);
    manager.loadBindings();
    EXPECT_EQ(manager.bindings().at(A::full).display(), u"Meta+Alt+3"_qs);
    // The older settings stay; nothing is written back.
    EXPECT_FALSE(suite.store->hasStoredValue(table));
    // Loading must leave the older settings where they are, since with no table written they
    // remain the source for the next load.
    EXPECT_TRUE(suite.store->hasStoredValue(QStringLiteral("fullKey")));
}

// Follows a table through save and back. The manager takes it over, reports one change and writes
// it, and a second manager reads the same bindings from the store.
TEST(HotkeyManager, SaveWithoutRegistrationStoresAndAdoptsTheTable) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store, false);
    int changes = 0;
    manager.onChange = [&] { ++changes; };
    const Bindings bindings{{A::area, key(22, controlShift, "6")}, {A::smart, key(1, commandOption, "s")}};
    manager.save(bindings);
    EXPECT_EQ(manager.bindings(), bindings);
    EXPECT_EQ(manager.errorMessage(), QString());
    EXPECT_EQ(changes, 1);
    // Compares the exact bytes, so the order of entries and members and the compact layout are
    // part of the check. Area is written under its number 2 and smart under 5.
    EXPECT_EQ(suite.store->data(table), QByteArray(R"({"2":{"keyCode":22,"modifiers":4608,"character":"6"},)"
                                                   R"("5":{"keyCode":1,"modifiers":2304,"character":"s"}})"));
    // Opens the suite again by name, so the bindings must come from what was stored and not from
    // the first manager's memory.
    HotkeyManager reader(DefaultsStore::suite(suite.name), false);
    reader.loadBindings();
    EXPECT_EQ(reader.bindings(), bindings);
}

// The user's own change replaces a table that could not be read, and with
// it the problem.
TEST(HotkeyManager, ASavedTableReplacesOneThatCouldNotBeRead) {
    ScratchSuite suite;
    suite.store->set(table, QByteArray("not json"));
    HotkeyManager manager(suite.store, false);
    manager.loadBindings();
    ASSERT_TRUE(manager.problem().has_value());
    // Loading reports the unreadable table but must not overwrite it; its bytes stay until the
    // user saves.
    EXPECT_EQ(suite.store->data(table), QByteArray("not json"));
    const Bindings bindings{{A::area, key(22, controlShift, "6")}};
    manager.save(bindings);
    EXPECT_EQ(manager.problem(), std::nullopt);
    // Loads again from the store, which shows that the problem is gone because the stored table is
    // now readable, and not merely cleared in memory.
    manager.loadBindings();
    EXPECT_EQ(manager.bindings(), bindings);
    EXPECT_EQ(manager.problem(), std::nullopt);
}

// The rules are checked before anything is registered or stored. Ctrl+Q is reserved, so save
// throws while bindings, stored bytes and the change count all stay as they were.
TEST(HotkeyManager, AnInvalidTableIsRefusedAndChangesNothing) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store, false);
    manager.save(HotkeyManager::defaultBindings());
    // The value can be dereferenced because the save just above has stored a table.
    const QByteArray stored = *suite.store->data(table);
    int changes = 0;
    // Set after the first save, so that save's own change is not counted.
    manager.onChange = [&] { ++changes; };
    try {
        manager.save({{A::full, key(12, Shortcut::control, "q")}});
        FAIL() << "saved a reserved shortcut";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), u"That combination is a standard editing/app shortcut. Add another modifier or "
                                   u"choose another key."_qs);
    }
    EXPECT_EQ(manager.bindings(), HotkeyManager::defaultBindings());
    EXPECT_EQ(suite.store->data(table), stored);
    EXPECT_EQ(changes, 0);
}

// Leaves out the second argument, so the manager wants a real keyboard handler, and expects to run
// where there is no X11 display. Start still loads the bindings, so the settings can show them
// although no shortcut works.
TEST(HotkeyManager, WithoutADisplayStartReportsTheHandlerUnavailable) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store);
    int changes = 0;
    manager.onChange = [&] { ++changes; };
    manager.start();
    EXPECT_EQ(manager.errorMessage(), u"Global keyboard handler is unavailable: Vantrel has no X11 display."_qs);
    EXPECT_EQ(manager.bindings(), HotkeyManager::defaultBindings());
    EXPECT_EQ(changes, 0);
}

// Unlike a table that breaks the rules, this one is valid and fails when it is registered. The
// table is neither adopted nor stored, yet onChange is called once, because the error message
// shown to the user has changed.
TEST(HotkeyManager, SaveWithoutAHandlerKeepsThePreviousTableAndSaysSo) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store);
    manager.loadBindings();
    int changes = 0;
    manager.onChange = [&] { ++changes; };
    const QString unavailable = u"Global keyboard handler is unavailable. Restart Vantrel and try again."_qs;
    try {
        manager.save({{A::area, key(1, controlShift, "s")}});
        FAIL() << "saved without a handler";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), unavailable);
    }
    EXPECT_EQ(manager.bindings(), HotkeyManager::defaultBindings());
    EXPECT_FALSE(suite.store->hasStoredValue(table));
    // The exception carries the bare reason, while the lasting message adds what still works
    // without shortcuts.
    EXPECT_EQ(manager.errorMessage(), unavailable + u" Global shortcuts are inactive; use the menu or Settings."_qs);
    EXPECT_EQ(changes, 1);
}

// A stored table that can be parsed but breaks a rule, with the reason that registering it must
// give.
struct StoredInvalidRow {
    const char* name;
    const char* table;
    const char* message;
};

class StoredInvalidTable : public testing::TestWithParam<StoredInvalidRow> {};

// A stored table that breaks the rules is read as it is, neither repaired
// nor deleted, and registering it says why the shortcuts are inactive.
TEST_P(StoredInvalidTable, IsKeptAndReportedAndAlwaysCallsOnChange) {
    ScratchSuite suite;
    const QByteArray stored(GetParam().table);
    // The first "table" is the settings key declared above; the row's member of the same name
    // holds the JSON stored under it.
    suite.store->set(table, stored);
    HotkeyManager manager(suite.store, false);
    manager.loadBindings();
    // Makes sure the broken table was really loaded, since an empty one would have nothing to
    // complain about.
    EXPECT_FALSE(manager.bindings().empty());
    int changes = 0;
    manager.onChange = [&] { ++changes; };
    // The rules are applied here and not on loading. They hold even without a handler, so the
    // message and the change must come although no key is grabbed.
    manager.reregister();
    EXPECT_EQ(manager.errorMessage(),
              QString::fromUtf8(GetParam().message) + u" Global shortcuts are inactive; use the menu or Settings."_qs);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(suite.store->data(table), stored);
}

// The entries are valid JSON with known actions, so each row fails on its shortcut alone. Code 23
// with 4608 is Ctrl+Shift+5 for both actions, code 8 with 4096 is Ctrl+C, and code 105 is Print,
// which is refused with Shift (512) and with Ctrl (4096) for different reasons.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredInvalidTable,
    testing::Values(StoredInvalidRow{"duplicate",
                                     R"({"1":{"keyCode":23,"modifiers":4608,"character":"5"},)"
                                     R"("2":{"keyCode":23,"modifiers":4608,"character":"5"}})",
                                     "Area and Full screen both use Ctrl+Shift+5. Choose a different shortcut."},
                    StoredInvalidRow{"area_on_control_c",
                                     R"({"1":{"keyCode":23,"modifiers":4608,"character":"5"},)"
                                     R"("2":{"keyCode":8,"modifiers":4096,"character":"c"}})",
                                     "Area: Ctrl+C is a standard editing/app shortcut. Add another modifier or "
                                     "choose another key."},
                    StoredInvalidRow{"full_screen_on_shift_print",
                                     R"({"1":{"keyCode":105,"modifiers":512,"character":""}})",
                                     "Full screen: Shift+Print has no Ctrl, Alt or Meta. Use one of them with a key."},
                    StoredInvalidRow{"full_screen_on_control_print",
                                     R"({"1":{"keyCode":105,"modifiers":4096,"character":""}})",
                                     "Full screen: Ctrl+Print is the desktop's screenshot key. Choose another "
                                     "combination so Vantrel does not take it over."}),
    TestSupport::RowName());

TEST(HotkeyManager, EnabledActionsStartWithEveryAction) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store, false);
    // Adding an action changes this count. The action numbers have gaps, so the count is not the
    // highest number: 24 is an action and 6 is not.
    EXPECT_EQ(manager.enabledActions().size(), 17);
    int changes = 0;
    manager.onChange = [&] { ++changes; };
    manager.setEnabledActions({A::full});
    EXPECT_EQ(manager.enabledActions(), QSet<CaptureAction>{A::full});
    // No handler yet: nothing to register again.
    EXPECT_EQ(changes, 0);
}

// The event's number is the action's own number, here 24 for areaPaste. The handler answers true
// at once but calls onAction from the event loop, so the list must still be empty right after the
// call.
TEST(HotkeyManager, APressOfOursReachesOnActionLaterOnTheMainQueue) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store, false);
    std::vector<CaptureAction> actions;
    manager.onAction = [&](CaptureAction action) { actions.push_back(action); };
    EXPECT_TRUE(manager.handleHotKeyEvent({HotkeyManager::signature, 24}));
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !actions.empty(); }, TestSupport::stateDeadline));
    EXPECT_EQ(actions, std::vector<CaptureAction>{A::areaPaste});
}

// Two ways for an event to be foreign: a valid action number under another signature, and our
// signature with 6, which is no action. Both must return false.
TEST(HotkeyManager, PressesOfOthersAreNotHandled) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store, false);
    int calls = 0;
    manager.onAction = [&](CaptureAction) { ++calls; };
    EXPECT_EQ(HotkeyManager::signature, 0x564E5452u); // "VNTR"
    EXPECT_FALSE(manager.handleHotKeyEvent({GlobalHotkeys::fourCharCode("ABCD"), 1}));
    EXPECT_FALSE(manager.handleHotKeyEvent({HotkeyManager::signature, 6}));
    // Gives an action queued by mistake its chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// The action is queued when its manager goes away, so delivery must not reach into the destroyed
// object or call its onAction. The counter lives outside the block so that such a call would be
// seen.
TEST(HotkeyManager, APressQueuedForADestroyedManagerIsDropped) {
    ScratchSuite suite;
    int calls = 0;
    {
        HotkeyManager manager(suite.store, false);
        manager.onAction = [&](CaptureAction) { ++calls; };
        EXPECT_TRUE(manager.handleHotKeyEvent({HotkeyManager::signature, 1}));
    }
    // A later press proves the queue has been run past the dropped one.
    HotkeyManager later(suite.store, false);
    bool laterRan = false;
    later.onAction = [&](CaptureAction) { laterRan = true; };
    later.handleHotKeyEvent({HotkeyManager::signature, 2});
    EXPECT_TRUE(QTest::qWaitFor([&] { return laterRan; }, TestSupport::stateDeadline));
    EXPECT_EQ(calls, 0);
}

// Storing fails after the table has passed the rules, so save has to go back to the previous table
// and pass the store's own error on to the caller.
TEST(HotkeyManager, ATableThatCannotBeStoredKeepsThePreviousOneInForceAndSaysSo) {
    ScratchSuite suite;
    HotkeyManager manager(suite.store, false);
    manager.save(HotkeyManager::defaultBindings());
    int changes = 0;
    manager.onChange = [&] { ++changes; };
    {
        // Settings cannot be written while this object lives; the block ends before the checks
        // below.
        const UnwritableSettings unwritable;
        try {
            manager.save({{A::area, key(1, commandOption, "s")}});
            FAIL() << "a table that could not be stored reported success";
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), unwritable.failure());
        }
    }
    EXPECT_EQ(manager.bindings(), HotkeyManager::defaultBindings());
    // No message remains, because the previous shortcuts are in force again and the user has
    // already been told through the exception.
    EXPECT_EQ(manager.errorMessage(), QString());
    // The previous table was registered again.
    EXPECT_EQ(changes, 1);
    // Reads the settings afresh under the suite's name, so that a new table left in the first
    // store's memory cannot hide behind the old one.
    HotkeyManager nextRun(DefaultsStore::fromFile(suite.name), false);
    nextRun.loadBindings();
    EXPECT_EQ(nextRun.bindings(), HotkeyManager::defaultBindings());
}

} // namespace
