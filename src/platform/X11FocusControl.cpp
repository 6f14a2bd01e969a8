#include "platform/X11FocusControl.h"

#include "platform/X11TopLevels.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <chrono>

#include <poll.h>

namespace {

// The class part of WM_CLASS: the instance name and the class, each ended by a NUL.
QString windowClass(const XcbConnection& connection, xcb_window_t window) {
    const QList<QByteArray> parts = connection.propertyBytes(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts[1]) : QString();
}

// A WM_CLASS class such as "org.gnome.TextEditor" identifies an application;
// "Gedit" or "Firefox-esr" names it as its users know it.
bool isReverseDomain(const QString& windowClass) { return windowClass.contains(u'.'); }

// The window's title as its client set it, the extended hint before the
// ICCCM one.
QString windowTitle(const XcbConnection& connection, xcb_window_t window) {
    const QByteArray title =
        connection.propertyBytes(window, connection.atom("_NET_WM_NAME"), connection.atom("UTF8_STRING"));
    if (!title.isEmpty()) return QString::fromUtf8(title);
    return QString::fromLatin1(connection.propertyBytes(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

// The window a window manager's frame or an application's inner window
// belongs to: the one among window's ancestors that the manager lists.
xcb_window_t clientOf(const XcbConnection& connection, const QList<xcb_window_t>& ancestry) {
    const QList<quint32> clients =
        connection.property32(connection.root(), connection.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (xcb_window_t window : ancestry)
        if (clients.contains(window)) return window;
    // Without a window manager the top level is the root's child.
    return ancestry.isEmpty() ? XCB_WINDOW_NONE : ancestry.last();
}

// How long the X server has to answer while the paste keystroke is made:
// it answers at once unless something is badly wrong, and every other
// client waits meanwhile.
constexpr std::chrono::milliseconds answerBound{250};

// The reply to the request with this sequence number; nothing when the
// server sent an error, the connection broke or no reply came within bound.
template <typename Reply>
XcbReply<Reply> replyWithin(xcb_connection_t* c, unsigned int sequence, std::chrono::milliseconds bound) {
    xcb_flush(c);
    const QDeadlineTimer deadline(bound);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
            std::free(error);
            return XcbReply<Reply>(static_cast<Reply*>(reply));
        }
        if (xcb_connection_has_error(c)) return nullptr;
        if (deadline.hasExpired()) {
            xcb_discard_reply(c, sequence);
            return nullptr;
        }
        // Short turns: a reply another thread reads off the connection
        // wakes no poll here.
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&readable, 1, int(std::min<qint64>(deadline.remainingTime(), 5)));
    }
}

// Whether any key is down in a keymap query's answer, one bit a key code.
// A lock that is on is no key down; its key held is.
bool anyKeyDown(const xcb_query_keymap_reply_t& keymap) {
    return std::any_of(std::begin(keymap.keys), std::end(keymap.keys), [](quint8 keys) { return keys != 0; });
}

} // namespace

std::optional<DesktopWindow> X11FocusControl::frontmostWindow() const {
    const xcb_window_t active = activeWindow(m_connection);
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    const xcb_window_t client = clientOf(m_connection, ancestry(active));
    const std::optional<RunningApplication> application =
        RunningApplication::forProcess(windowProcesses(m_connection, {client}).first());
    if (!application) return std::nullopt;
    return describe(client, *application, windowClass(m_connection, client));
}

QList<DesktopWindow> X11FocusControl::windowsOfClass(const QString& wanted) const {
    const QList<quint32> clients =
        m_connection.property32(m_connection.root(), m_connection.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    QList<DesktopWindow> found;
    for (const xcb_window_t client : clients) {
        if (windowClass(m_connection, client) != wanted) continue;
        if (const std::optional<RunningApplication> application =
                RunningApplication::forProcess(windowProcesses(m_connection, {client}).first()))
            found.append(describe(client, *application, wanted));
    }
    return found;
}

std::optional<DesktopWindow> X11FocusControl::frontWindowOf(const RunningApplication& application) const {
    // Bottom to top, in the window manager's stacking order.
    const QList<quint32> stacking =
        m_connection.property32(m_connection.root(), m_connection.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const QList<qint32> processes = windowProcesses(m_connection, stacking);
    const xcb_atom_t hidden = m_connection.atom("_NET_WM_STATE_HIDDEN");
    for (qsizetype i = stacking.size() - 1; i >= 0; --i) {
        if (processes[i] != application.processID) continue;
        if (m_connection.property32(stacking[i], m_connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(hidden))
            continue;
        if (RunningApplication::forProcess(processes[i]) != application) return std::nullopt;
        return describe(stacking[i], application, windowClass(m_connection, stacking[i]));
    }
    return std::nullopt;
}

DesktopWindow X11FocusControl::describe(xcb_window_t client, const RunningApplication& application,
                                        const QString& windowClass) const {
    QString name = isReverseDomain(windowClass) ? QString() : windowClass;
    if (name.isEmpty()) name = windowTitle(m_connection, client).trimmed();
    if (name.isEmpty()) name = application.executableName();
    return DesktopWindow{client, application, windowClass, name};
}

bool X11FocusControl::hasInputFocus(const DesktopWindow& window) const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || !ancestry(focus->focus).contains(window.window)) return false;
    const std::optional<RunningApplication> owner =
        RunningApplication::forProcess(windowProcesses(m_connection, {window.window}).first());
    return owner && *owner == window.application;
}

void X11FocusControl::activate(const DesktopWindow& window) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window.window;
    event.type = m_connection.atom("_NET_ACTIVE_WINDOW");
    // Source 2, a pager: the user asked for the window, which a window
    // manager honours over its focus-stealing rules.
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection.get(), false, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection.get());
}

bool X11FocusControl::modifiersDown() const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection.root()), nullptr));
    // Caps Lock, Num Lock (Mod2) and the level-shift keys do not count.
    constexpr quint16 watched = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return pointer && (pointer->mask & watched) != 0;
}

QList<quint8> X11FocusControl::keysDown() const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    QList<quint8> down;
    if (!keymap) return down;
    // One bit a key code, the lowest bit of the first byte for code 0.
    for (int code = 0; code < 256; ++code)
        if (keymap->keys[code / 8] >> (code % 8) & 1) down.append(quint8(code));
    return down;
}

PasteKeystroke X11FocusControl::postPaste() const {
    xcb_connection_t* c = m_connection.get();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) return PasteKeystroke::failed;
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(c),
                                                                                      xcb_key_symbols_free);
    if (!symbols) return PasteKeystroke::failed;
    const auto keycode = [&](xcb_keysym_t keysym) -> xcb_keycode_t {
        const std::unique_ptr<xcb_keycode_t, XcbFree> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
        return codes ? codes.get()[0] : XCB_NO_SYMBOL;
    };
    const xcb_keycode_t control = keycode(XK_Control_L);
    const xcb_keycode_t v = keycode(XK_v);
    if (control == XCB_NO_SYMBOL || v == XCB_NO_SYMBOL) return PasteKeystroke::failed;
    {
        // While the server is ours no other client's request, another
        // program's made keys among them, comes between the look at the
        // keys and the keystroke.
        xcb_grab_server(c);
        const auto ungrab = qScopeGuard([c] {
            xcb_ungrab_server(c);
            xcb_flush(c);
        });
        const XcbReply<xcb_query_keymap_reply_t> keymap =
            replyWithin<xcb_query_keymap_reply_t>(c, xcb_query_keymap(c).sequence, answerBound);
        if (!keymap) return PasteKeystroke::failed;
        if (anyKeyDown(*keymap)) return PasteKeystroke::keysHeld;
        const std::array<std::pair<quint8, xcb_keycode_t>, 4> keys{{
            {XCB_KEY_PRESS, control},
            {XCB_KEY_PRESS, v},
            {XCB_KEY_RELEASE, v},
            {XCB_KEY_RELEASE, control},
        }};
        for (const auto& [type, code] : keys)
            xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    // A round trip, so the server has taken the keys when this returns.
    return replyWithin<xcb_get_input_focus_reply_t>(c, xcb_get_input_focus(c).sequence, answerBound)
               ? PasteKeystroke::posted
               : PasteKeystroke::failed;
}

QList<xcb_window_t> X11FocusControl::ancestry(xcb_window_t window) const {
    xcb_connection_t* c = m_connection.get();
    QList<xcb_window_t> windows;
    while (window != XCB_WINDOW_NONE && window != m_connection.root() && window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        windows.append(window);
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) break;
        window = tree->parent;
    }
    return windows;
}
