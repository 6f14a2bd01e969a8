#pragma once

// Whether a Qt::Key is a modifier or lock key: pressing or releasing it only
// changes the modifier state (Shift, Control, Alt and AltGr for Option,
// Super, Meta and Hyper for Command, Caps Lock and Num Lock), so it is never
// a key of its own in a combination.
bool isModifierKey(int key);
