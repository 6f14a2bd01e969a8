#pragma once

#include "platform/HotkeyTable.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class HotkeyListener;
class XcbConnection;

// System-wide hot keys on X11: passive key grabs on the root window, made on
// an X connection of their own whose events a thread of its own reads.
// A press hands the keyboard back at once, so keys typed while the hot key's
// key is still down reach the window the user types in (HotkeyListener), and
// is reported on that thread; a held key's auto-repeat is not reported: one
// press is one action. Registration is for the main thread.
class GlobalHotkeys {
public:
    using Identity = HotkeyIdentity;
    // Told of each press of a registered key, on the hot keys' own thread;
    // it must not wait, since the next key waits for it.
    using Handler = std::function<void(Identity)>;
    // Names one registered hot key.
    using Ref = quint64;

    // Why the X server refused a grab. It names no other client: X11 does
    // not say who holds a key.
    enum class Refusal {
        // Another client holds the combination (an access error).
        heldByAnotherClient,
        // The server's keyboard has no such keycode (a value error).
        notOnKeyboard,
    };

    // Connects to the application's display and starts the thread; nothing
    // when the application has no usable X11 connection (offscreen, a
    // Wayland session, a connection that failed). Throws LabError when the
    // display cannot be reached a second time.
    static std::unique_ptr<GlobalHotkeys> install(Handler handler);
    // Ends the thread and releases every grab still held; the keys are
    // free for other clients once it returns.
    ~GlobalHotkeys();

    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    // Grabs an X keycode with an X modifier mask (Shift, Control, Mod1…Mod5)
    // however Caps Lock and Num Lock stand. Answers nothing and sets ref, or
    // why the server refused; a refused registration leaves no grab behind.
    std::optional<Refusal> registerHotKey(quint8 keycode, quint16 modifiers, Identity identity, Ref& ref);
    void unregisterHotKey(Ref ref);

    // Four characters packed as one number, first character highest.
    static constexpr quint32 fourCharCode(const char (&code)[5]) {
        return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8 |
               quint32(quint8(code[3]));
    }

private:
    GlobalHotkeys(std::unique_ptr<XcbConnection> connection, Handler handler);
    void listen();
    void ungrab(quint8 keycode, quint16 modifiers);

    std::unique_ptr<XcbConnection> m_connection;
    // A window of the connection that the thread is told to stop through.
    quint32 m_wakeWindow = 0;
    quint32 m_stopAtom = 0;
    HotkeyTable m_table;
    std::unique_ptr<HotkeyListener> m_listener;
    Ref m_nextRef = 1;
    std::thread m_thread;
};
