/*
 * Checks isModifierKey against a table of Qt key codes, each with the answer expected for it.
 */
#include "platform/ModifierKeys.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct KeyRow {
    std::string name;
    int key;
    bool modifier;
};

class ModifierKeys : public testing::TestWithParam<KeyRow> {};

TEST_P(ModifierKeys, OnlyKeysThatChangeTheModifierStateAreModifiers) {
    EXPECT_EQ(isModifierKey(GetParam().key), GetParam().modifier);
}

// The lock keys differ: Caps Lock and Num Lock count as modifiers, Scroll Lock does not. Left and
// right Super and Hyper are separate key codes in Qt, so each needs its own row. The false rows
// cover ordinary keys, and Menu as a key that is easily taken for a modifier.
INSTANTIATE_TEST_SUITE_P(
    Table, ModifierKeys,
    testing::Values(KeyRow{"shift", Qt::Key_Shift, true}, KeyRow{"control", Qt::Key_Control, true},
                    KeyRow{"alt", Qt::Key_Alt, true}, KeyRow{"alt_gr", Qt::Key_AltGr, true},
                    KeyRow{"meta", Qt::Key_Meta, true}, KeyRow{"super_left", Qt::Key_Super_L, true},
                    KeyRow{"super_right", Qt::Key_Super_R, true}, KeyRow{"hyper_left", Qt::Key_Hyper_L, true},
                    KeyRow{"hyper_right", Qt::Key_Hyper_R, true}, KeyRow{"caps_lock", Qt::Key_CapsLock, true},
                    KeyRow{"num_lock", Qt::Key_NumLock, true}, KeyRow{"scroll_lock", Qt::Key_ScrollLock, false},
                    KeyRow{"escape", Qt::Key_Escape, false}, KeyRow{"letter", Qt::Key_A, false},
                    KeyRow{"digit", Qt::Key_5, false}, KeyRow{"tab", Qt::Key_Tab, false},
                    KeyRow{"menu", Qt::Key_Menu, false}),
    TestSupport::RowName());

} // namespace
