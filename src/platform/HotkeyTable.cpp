/*
 * Keeps the registered hot keys in one list and answers which entry a press matches and which
 * combinations are already grabbed. Matching strips the lock bits from a press, while the grab
 * side expands an entry into its lock variants, so both rest on the same Num Lock mask. Methods
 * that touch the list share one mutex.
 */
#include "platform/HotkeyTable.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace {

// The modifiers a grab is made for; Lock and Num Lock are added by the grab
// variants and ignored when a press is matched.
constexpr quint16 modifierKeys = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                 XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

} // namespace

std::vector<quint16> HotkeyTable::lockVariants(quint16 modifiers) const {
    std::vector<quint16> variants{modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK)};
    // A zero mask, or one already among the modifiers, would only repeat the first pair. Shift (1)
    // with Num Lock at 0x10 gives 1, 3, 0x11 and 0x13.
    if (m_numLockMask != 0 && (modifiers & m_numLockMask) == 0) {
        variants.push_back(modifiers | m_numLockMask);
        variants.push_back(modifiers | m_numLockMask | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

// Mouse button bits drop out too: with Num Lock at 0x10, state 0x117 gives 5, Shift and Control.
quint16 HotkeyTable::heldModifiers(quint16 state) const { return state & modifierKeys & ~m_numLockMask; }

void HotkeyTable::add(const Entry& entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

std::optional<HotkeyTable::Entry> HotkeyTable::remove(quint64 ref) {
    std::lock_guard lock(m_mutex);
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [ref](const Entry& entry) { return entry.ref == ref; });
    if (found == m_entries.end()) return std::nullopt;
    const Entry removed = *found;
    m_entries.erase(found);
    return removed;
}

std::vector<HotkeyTable::Entry> HotkeyTable::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::optional<HotkeyIdentity> HotkeyTable::identityFor(quint8 keycode, quint16 state) const {
    const quint16 held = heldModifiers(state);
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.keycode == keycode && entry.modifiers == held;
    });
    if (found == m_entries.end()) return std::nullopt;
    return found->identity;
}

void HotkeyTable::forUnregistered(quint8 keycode, const std::vector<quint16>& combinations,
                                  const std::function<void(quint16)>& send) const {
    // The mutex is not recursive, so send must not call a method of this table that locks it.
    std::lock_guard lock(m_mutex);
    for (const quint16 combination : combinations)
        if (!isRegistered(keycode, combination)) send(combination);
}

// Takes no lock itself: the caller must hold the mutex.
bool HotkeyTable::isRegistered(quint8 keycode, quint16 combination) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        if (entry.keycode != keycode) return false;
        const std::vector<quint16> variants = lockVariants(entry.modifiers);
        return std::find(variants.begin(), variants.end(), combination) != variants.end();
    });
}
