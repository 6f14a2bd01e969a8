#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// What a registered hot key carries back when pressed: the owner's
// four-character signature and its own number for the key.
struct HotkeyIdentity {
    quint32 signature;
    quint32 identifier;
};

// The hot keys grabbed on one X connection, each an X keycode with an X
// modifier mask (Shift, Control, Mod1…Mod5) and grabbed once for every
// state of Caps Lock and Num Lock. The main thread adds and removes them
// while the thread that reads their presses looks them up, so it is
// thread-safe; its lock is held for no request to the X server but the
// ones sent through forUnregistered, which wait for no answer.
class HotkeyTable {
public:
    struct Entry {
        quint64 ref;
        quint8 keycode;
        quint16 modifiers;
        HotkeyIdentity identity;
    };

    explicit HotkeyTable(quint16 numLockMask) : m_numLockMask(numLockMask) {}

    // The modifier combinations a grab of modifiers is made for: with and
    // without Caps Lock and Num Lock.
    std::vector<quint16> lockVariants(quint16 modifiers) const;
    // The modifiers a press's state holds, Caps Lock and Num Lock left out.
    quint16 heldModifiers(quint16 state) const;

    void add(const Entry& entry);
    // Takes the entry out; nothing when there is none.
    std::optional<Entry> remove(quint64 ref);
    std::vector<Entry> entries() const;
    // The hot key a press of keycode in this state stands for.
    std::optional<HotkeyIdentity> identityFor(quint8 keycode, quint16 state) const;
    // Calls send with each combination of the keycode that no entry is
    // grabbed with, under the lock: an entry added meanwhile, whose grab
    // would replace one of ours made with the same combination, waits
    // until the requests send makes are out, so none of them undoes it.
    void forUnregistered(quint8 keycode, const std::vector<quint16>& combinations,
                         const std::function<void(quint16)>& send) const;

private:
    bool isRegistered(quint8 keycode, quint16 combination) const;

    const quint16 m_numLockMask;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};
