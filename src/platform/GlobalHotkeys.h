#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

// System-wide hot keys on X11: passive key grabs on the root window, and a
// filter on the application's X events that reports a grabbed key's press.
// A held key's auto-repeat is not reported: one press is one action.
// Works on the X connection of the running Qt application; main thread only.
class GlobalHotkeys {
public:
    // What a registered hot key carries back when pressed: the owner's
    // four-character signature and its own number for the key.
    struct Identity {
        quint32 signature;
        quint32 identifier;
    };
    // Told of each press of a registered key; answers whether it handled it.
    using Handler = std::function<bool(Identity)>;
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

    // Installs the press filter on the application's X connection; nothing
    // when the application has no usable X11 connection (offscreen, a
    // Wayland session, a connection that failed).
    static std::unique_ptr<GlobalHotkeys> install(Handler handler);
    // Releases every grab still held and removes the filter.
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
    class Filter;
    struct Grab {
        Ref ref;
        quint8 keycode;
        quint16 modifiers;
        Identity identity;
    };

    GlobalHotkeys(xcb_connection_t* connection, quint32 root, Handler handler);
    const Grab* grabFor(quint8 keycode, quint16 state) const;
    bool isHotKey(quint8 keycode, quint16 state) const;
    bool handlePress(quint8 keycode, quint16 state) const;
    void ungrab(quint8 keycode, quint16 modifiers);
    std::vector<quint16> lockVariants(quint16 modifiers) const;

    xcb_connection_t* m_connection;
    quint32 m_root;
    quint16 m_numLockMask;
    Handler m_handler;
    std::unique_ptr<Filter> m_filter;
    std::vector<Grab> m_grabs;
    Ref m_nextRef = 1;
};
