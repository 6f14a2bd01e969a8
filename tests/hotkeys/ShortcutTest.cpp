/*
 * Checks a key combination in each form it takes: text for display, JSON, a Qt key event, X
 * keycodes and X modifier masks, and the table of bindings that must pass validation. A
 * combination is a key code for the key's position, a mask of modifier bits and the character
 * typed. The expected values are built with the same small helper throughout, so a row can be
 * compared whole with what a conversion returns. Validation and key events run as tables of rows,
 * while the rest are plain tests. The key codes used in the rows, such as 23 for the "5" key, are
 * the ones the last tests tie to X keycodes.
 */
#include "hotkeys/Shortcut.h"
#include "hotkeys/HotkeyManager.h"
#include "hotkeys/KeyCodes.h"

#include "document/LabError.h"

#include "KeyPresses.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;

// In Qt's terms command is Meta and option is Alt, so command | option shows as Meta+Alt. The
// plain numbers further down are the same bits: 256 is command and 4608 is control | shift.
constexpr quint32 command = Shortcut::command;
constexpr quint32 shift = Shortcut::shift;
constexpr quint32 option = Shortcut::option;
constexpr quint32 control = Shortcut::control;

// Decodes the character as UTF-8, which a row such as "ß" needs, since that letter is two bytes in
// the source.
Shortcut key(quint32 keyCode, quint32 modifiers, const char* character) {
    return Shortcut{keyCode, modifiers, QString::fromUtf8(character)};
}

TEST(Shortcut, DisplayWritesTheKeySequenceAsTheMenusDo) {
    EXPECT_EQ(key(23, control | shift, "5").display(), u"Ctrl+Shift+5"_qs);
    EXPECT_EQ(key(40, command | option, "k").display(), u"Meta+Alt+K"_qs);
    // With all four modifiers set, the order shown is fixed as Meta, Ctrl, Alt, Shift, whatever
    // order the bits are combined in.
    EXPECT_EQ(key(0, command | shift | option | control, "a").display(), u"Meta+Ctrl+Alt+Shift+A"_qs);
    // Key code 0 is a real key, the A key, so zero must not be taken to mean that no key is set.
    EXPECT_EQ(key(0, 0, "a").display(), u"A"_qs);
    // Print types nothing; it shows by its name.
    EXPECT_EQ(key(0x69, control | shift, "").display(), u"Ctrl+Shift+Print"_qs);
    // With neither a character nor a known name for the key, the whole text is empty rather than a
    // dangling "Ctrl+".
    EXPECT_EQ(key(0x6A, control, "").display(), QString());
    // Bits other than the four modifiers are carried but not shown; a
    // character whose capital is two letters stays itself.
    EXPECT_EQ(key(1, 0x10000 | command, "ß").display(), u"Meta+ß"_qs);
    for (const Shortcut& shortcut : {key(23, control | shift, "5"), key(40, command | option, "k")})
        EXPECT_EQ(shortcut.display(), shortcut.keySequence().toString(QKeySequence::NativeText));
}

TEST(Shortcut, EventModifierFlagsNameTheSameKeys) {
    EXPECT_EQ(key(23, control | shift, "5").eventModifierFlags(), Qt::ControlModifier | Qt::ShiftModifier);
    // The extra bit 0x1 is none of the four modifiers and must leave no trace in the Qt flags.
    EXPECT_EQ(key(23, command | option | 0x1, "5").eventModifierFlags(), Qt::MetaModifier | Qt::AltModifier);
}

TEST(Shortcut, DefaultFullScreenShortcutEncodesExactly) {
    // The comparison is by bytes, so member order and spacing count as well as the values. A
    // QJsonObject written out would sort its members and put character first.
    EXPECT_EQ(HotkeyManager::defaultBindings().at(A::full).toJson(),
              QByteArray(R"({"keyCode":23,"modifiers":4608,"character":"5"})"));
    // A quotation mark as the character must come out escaped, or the text would no longer be
    // valid JSON.
    EXPECT_EQ(key(39, command, "\"").toJson(), QByteArray(R"({"keyCode":39,"modifiers":256,"character":"\""})"));
}

// Text that does not parse becomes an empty object and so reads as nothing. Rows meant to fail
// must therefore be well-formed JSON, or they would pass for the wrong reason.
std::optional<Shortcut> read(const char* json) { return Shortcut::fromJson(QJsonDocument::fromJson(json).object()); }

TEST(Shortcut, ReadsItsJsonFormAndIgnoresOtherMembers) {
    EXPECT_EQ(read(R"({"character":"5","modifiers":4608,"keyCode":23,"note":1})"), key(23, 4608, "5"));
    // 4294967295 is the largest value a quint32 holds and is still accepted; one more is refused
    // in the next test.
    EXPECT_EQ(read(R"({"keyCode":4294967295,"modifiers":0,"character":""})"), key(4294967295u, 0, ""));
}

// Each row spoils a single member. The range rows matter because an unchecked narrowing would turn
// 4294967296 into 0, which is the A key.
TEST(Shortcut, MissingOrMistypedMembersFailTheRead) {
    for (const char* json : {
             R"({"keyCode":23,"modifiers":4608})",
             R"({"keyCode":"23","modifiers":4608,"character":"5"})",
             R"({"keyCode":23,"modifiers":4608,"character":5})",
             R"({"keyCode":-1,"modifiers":4608,"character":"5"})",
             R"({"keyCode":23.5,"modifiers":4608,"character":"5"})",
             R"({"keyCode":4294967296,"modifiers":4608,"character":"5"})",
             R"({"keyCode":23,"modifiers":true,"character":"5"})",
         }) {
        EXPECT_FALSE(read(json).has_value()) << json;
    }
    // A JSON value that is not an object at all is refused in the same way.
    EXPECT_FALSE(Shortcut::fromJson(QJsonValue(QStringLiteral("⌃⇧5"))).has_value());
}

struct ValidationRow {
    const char* name;
    Bindings bindings;
    const char* message; // empty when the table passes
};

class Validation : public testing::TestWithParam<ValidationRow> {};

TEST_P(Validation, ReportsTheFirstRuleBroken) {
    const ValidationRow& row = GetParam();
    // Stays empty when nothing is thrown, so passing and failing rows share one comparison. An
    // exception of another type is not caught here and fails the test.
    QString message;
    try {
        HotkeyManager::validate(row.bindings);
    } catch (const LabError& error) {
        message = error.message();
    }
    EXPECT_EQ(message, QString::fromUtf8(row.message));
}

// Area comes first in the text although the rows list full first. Keys clash on key code and
// modifiers alone: with "5" on full and "%" on area, the message shows area's "%".
const char* const conflict = "Area and Full screen both use Ctrl+Shift+5. Choose a different shortcut.";
// Expected for Ctrl alone with certain characters. The character decides, not just the key: key 12
// with "q" is refused, while the same key with "Q" passes.
const char* const editing =
    "That combination is a standard editing/app shortcut. Add another modifier or choose another key.";
const char* const screenshot =
    "That is the desktop's screenshot key. Choose another combination so Vantrel does not take it over.";
// Shift does not count as enough on its own. This rule outranks the Print one, so Shift+Print gets
// this message and not the screenshot one.
const char* const noModifier = "Use Ctrl, Alt or Meta with a key.";

// Only one message is reported, so rows that break two rules pin down the order of the checks. A
// duplicate on full and area wins over Ctrl+Q on window, for instance.
INSTANTIATE_TEST_SUITE_P(
    Table, Validation,
    testing::Values(ValidationRow{"empty", {}, ""}, ValidationRow{"defaults", HotkeyManager::defaultBindings(), ""},
                    ValidationRow{"same_key_on_full_and_area",
                                  {{A::full, key(23, control | shift, "5")}, {A::area, key(23, control | shift, "5")}},
                                  conflict},
                    ValidationRow{"duplicate_ignores_the_character",
                                  {{A::full, key(23, control | shift, "5")}, {A::area, key(23, control | shift, "%")}},
                                  "Area and Full screen both use Ctrl+Shift+%. Choose a different shortcut."},
                    ValidationRow{"duplicate_reported_before_a_reserved_key",
                                  {{A::full, key(23, control | shift, "5")},
                                   {A::area, key(23, control | shift, "5")},
                                   {A::window, key(12, control, "q")}},
                                  conflict},
                    ValidationRow{"same_key_other_modifiers",
                                  {{A::full, key(23, control | shift, "5")}, {A::area, key(23, control, "5")}},
                                  ""},
                    // Ctrl alone with the editing and application keys.
                    ValidationRow{"control_q", {{A::full, key(12, control, "q")}}, editing},
                    ValidationRow{"control_w", {{A::full, key(13, control, "w")}}, editing},
                    ValidationRow{"control_c", {{A::area, key(8, control, "c")}}, editing},
                    ValidationRow{"control_v", {{A::area, key(9, control, "v")}}, editing},
                    ValidationRow{"control_x", {{A::area, key(7, control, "x")}}, editing},
                    ValidationRow{"control_z", {{A::area, key(6, control, "z")}}, editing},
                    ValidationRow{"control_s", {{A::area, key(1, control, "s")}}, editing},
                    ValidationRow{"control_comma", {{A::smart, key(43, control, ",")}}, editing},
                    ValidationRow{"control_c_among_others",
                                  {{A::full, key(23, control | shift, "5")}, {A::areaCopy, key(8, control, "c")}},
                                  editing},
                    ValidationRow{"control_shift_q", {{A::full, key(12, control | shift, "q")}}, ""},
                    ValidationRow{"control_alt_c", {{A::full, key(8, control | option, "c")}}, ""},
                    ValidationRow{"control_4", {{A::full, key(21, control, "4")}}, ""},
                    ValidationRow{"control_upper_q", {{A::full, key(12, control, "Q")}}, ""},
                    // Super is no editing modifier here, and Super+Shift+4 takes no screenshot.
                    ValidationRow{"super_q", {{A::full, key(12, command, "q")}}, ""},
                    ValidationRow{"super_c", {{A::full, key(8, command, "c")}}, ""},
                    ValidationRow{"super_shift_4", {{A::area, key(21, command | shift, "4")}}, ""},
                    // Print, with any modifiers, is the desktop's screenshot key.
                    ValidationRow{"control_print", {{A::area, key(0x69, control, "")}}, screenshot},
                    ValidationRow{"control_shift_print", {{A::area, key(0x69, control | shift, "")}}, screenshot},
                    ValidationRow{"super_alt_print", {{A::full, key(0x69, command | option, "")}}, screenshot},
                    ValidationRow{"shift_print", {{A::full, key(0x69, shift, "")}}, noModifier},
                    ValidationRow{"shift_a", {{A::area, key(0, shift, "a")}}, noModifier}),
    TestSupport::RowName());

struct EventRow {
    const char* name;
    KeyPresses::Key key;
    Qt::KeyboardModifiers modifiers;
    // Empty when the key press must give no shortcut; the display text is then not looked at.
    std::optional<Shortcut> expected;
    const char* display;
};

class FromKeyEvent : public testing::TestWithParam<EventRow> {};

TEST_P(FromKeyEvent, MakesTheCombinationOrNothing) {
    const EventRow& row = GetParam();
    const std::optional<Shortcut> shortcut = Shortcut::fromKeyEvent(KeyPresses::press(row.key, row.modifiers));
    EXPECT_EQ(shortcut, row.expected);
    // The guard is needed because rows that expect nothing have no shortcut to display.
    if (shortcut) EXPECT_EQ(shortcut->display(), QString::fromUtf8(row.display));
}

// Reading an event is a separate step from validation: Ctrl+Q is accepted here though validate
// refuses it. A key that types nothing is dropped, as F1 is, with Print the exception, and Escape,
// Return and Tab give nothing even with a modifier. Alt+Shift+A is stored with a lower-case "a",
// the form the display capitalises again.
INSTANTIATE_TEST_SUITE_P(
    Table, FromKeyEvent,
    testing::Values(EventRow{"control_shift_5", KeyPresses::digit5, Qt::ControlModifier | Qt::ShiftModifier,
                             key(23, 4608, "5"), "Ctrl+Shift+5"},
                    EventRow{"command_q", KeyPresses::letterQ, Qt::MetaModifier, key(12, 256, "q"), "Meta+Q"},
                    EventRow{"control_q", KeyPresses::letterQ, Qt::ControlModifier, key(12, control, "q"), "Ctrl+Q"},
                    EventRow{"control_print_without_a_character", KeyPresses::print, Qt::ControlModifier,
                             key(0x69, control, ""), "Ctrl+Print"},
                    EventRow{"print_alone", KeyPresses::print, Qt::NoModifier, std::nullopt, ""},
                    EventRow{"control_f1_types_nothing", KeyPresses::f1, Qt::ControlModifier, std::nullopt, ""},
                    EventRow{"option_shift_a_lower_cased", KeyPresses::letterA, Qt::AltModifier | Qt::ShiftModifier,
                             key(0, option | shift, "a"), "Alt+Shift+A"},
                    EventRow{"keypad_flag_dropped", KeyPresses::digit6, Qt::ControlModifier | Qt::KeypadModifier,
                             key(22, control, "6"), "Ctrl+6"},
                    EventRow{"shift_only", KeyPresses::digit5, Qt::ShiftModifier, std::nullopt, ""},
                    EventRow{"no_modifier", KeyPresses::letterA, Qt::NoModifier, std::nullopt, ""},
                    EventRow{"command_escape", KeyPresses::escape, Qt::MetaModifier, std::nullopt, ""},
                    EventRow{"command_return", KeyPresses::returnKey, Qt::MetaModifier, std::nullopt, ""},
                    EventRow{"control_tab", KeyPresses::tab, Qt::ControlModifier, std::nullopt, ""},
                    EventRow{"control_alone", KeyPresses::control, Qt::ControlModifier, std::nullopt, ""}),
    TestSupport::RowName());

// An X keycode is the evdev code plus 8, which is how 6 becomes 14 here and 99 becomes 107 for
// Print.
TEST(KeyCodes, TranslateByKeyPositionBothWays) {
    // The "5" key: evdev KEY_5 is 6, so X keycode 14.
    EXPECT_EQ(KeyCodes::xKeycode(23), quint8(14));
    EXPECT_EQ(KeyCodes::virtualKeyCode(14), 23u);
    // The default digits 5 to 8 and the migration's digits 1 to 9.
    const std::pair<quint32, quint8> digits[] = {{18, 10}, {19, 11}, {20, 12}, {21, 13}, {23, 14},
                                                 {22, 15}, {26, 16}, {28, 17}, {25, 18}};
    // The X keycodes run evenly from 10 to 18 for the digits 1 to 9, but the virtual codes do not:
    // "5" is 23 and "6" is 22. They have to be looked up, not computed from the digit.
    for (const auto& [virtualKey, x] : digits) {
        EXPECT_EQ(KeyCodes::xKeycode(virtualKey), x) << virtualKey;
    }
    int translated = 0;
    for (quint32 virtualKey = 0; virtualKey < 256; ++virtualKey) {
        const auto x = KeyCodes::xKeycode(virtualKey);
        if (!x) continue;
        ++translated;
        // Going there and back must return the starting code, which also proves that no two
        // virtual codes share an X keycode.
        EXPECT_EQ(KeyCodes::virtualKeyCode(*x), virtualKey) << virtualKey;
    }
    // Without this count a table that translated nothing would skip every pass of the loop and
    // still succeed.
    EXPECT_GT(translated, 100);
    // 8 is the lowest keycode X allows and matches evdev code 0, which stands for no key.
    EXPECT_FALSE(KeyCodes::virtualKeyCode(8).has_value());
    // Print: evdev KEY_SYSRQ is 99.
    EXPECT_EQ(KeyCodes::xKeycode(KeyCodes::printKey), quint8(107));
}

TEST(KeyCodes, ModifiersMapToSuperAltControlAndShift) {
    EXPECT_EQ(KeyCodes::xModifiers(command), 0x40); // Mod4
    EXPECT_EQ(KeyCodes::xModifiers(option), 0x08);  // Mod1
    EXPECT_EQ(KeyCodes::xModifiers(control), 0x04);
    EXPECT_EQ(KeyCodes::xModifiers(shift), 0x01);
    // The bit outside the four modifiers is dropped, leaving control and shift: 0x04 | 0x01 is
    // 0x05.
    EXPECT_EQ(KeyCodes::xModifiers(4608 | 0x10000), 0x05);
}

} // namespace
