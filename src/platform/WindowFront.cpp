#include "platform/WindowFront.h"

#include "platform/WindowWithdrawal.h"
#include "platform/XcbConnection.h"

#include <QGuiApplication>
#include <QWidget>

namespace {

// The EWMH activation request for window, on Qt's own connection: the window
// manager reads it after the map and the raise Qt sent before it, so a window
// just shown is already managed. Source 2 says the user asked for the window.
// Nothing without an X11 display.
void requestActivation(const QWidget& window) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const xcb_window_t id = xcb_window_t(window.winId());
    const QByteArray name("_NET_ACTIVE_WINDOW");
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, name.size(), name.constData()), nullptr));
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
    if (!atom || !tree) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom->atom;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, false, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

namespace WindowFront {

void present(QWidget& window) {
    // A withdrawn window comes back with what it drew.
    WindowWithdrawal::restore(window);
    // A hidden window that was minimised maps iconic; leaving Qt's minimised
    // state (a maximised window stays maximised) then maps it again, which
    // takes an iconic window back to normal.
    window.show();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
    requestActivation(window);
}

} // namespace WindowFront
