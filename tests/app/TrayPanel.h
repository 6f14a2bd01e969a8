#pragma once

// Where our tray icon sits in a tray host's panel (trayer), as the X server
// has it.

#include "TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace TrayPanel {

using Reply = std::unique_ptr<void, decltype(&free)>;

inline xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window) {
    Reply reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &free);
    return reply ? static_cast<xcb_query_tree_reply_t*>(reply.get())->parent : XCB_WINDOW_NONE;
}

inline QByteArray windowClass(xcb_connection_t* connection, xcb_window_t window) {
    Reply reply(xcb_get_property_reply(
                    connection, xcb_get_property(connection, false, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                    nullptr),
                &free);
    if (!reply) return {};
    auto* property = static_cast<xcb_get_property_reply_t*>(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                      xcb_get_property_value_length(property));
}

// The native window of ours that sits inside the tray host's panel: one of
// its ancestors is a window of the class "trayer" (a window manager's frame
// around one of our windows has no class).
inline xcb_window_t iconInTray(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->internalWinId()) continue;
        for (xcb_window_t window = parentOf(connection, xcb_window_t(widget->internalWinId()));
             window != XCB_WINDOW_NONE && window != root; window = parentOf(connection, window))
            if (windowClass(connection, window).contains("trayer")) return xcb_window_t(widget->internalWinId());
    }
    return XCB_WINDOW_NONE;
}

inline bool embeddedInTray(xcb_connection_t* connection) { return iconInTray(connection) != XCB_WINDOW_NONE; }

// A window's rectangle in root-window pixels, as the X server has it.
inline QRect onScreen(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    Reply geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &free);
    Reply origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr),
        &free);
    if (!geometry || !origin) return {};
    const auto* size = static_cast<xcb_get_geometry_reply_t*>(geometry.get());
    const auto* place = static_cast<xcb_translate_coordinates_reply_t*>(origin.get());
    return {place->dst_x, place->dst_y, size->width, size->height};
}

// Whether the window and all its ancestors are mapped.
inline bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    Reply reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
                &free);
    return reply && static_cast<xcb_get_window_attributes_reply_t*>(reply.get())->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Whether Qt has been told that the icon's window is shown.
inline bool iconExposed(xcb_window_t icon) {
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->internalWinId() == icon) return widget->windowHandle() && widget->windowHandle()->isExposed();
    return false;
}

// Whether the tray host's panel holding our icon has taken its place at the
// right edge of the screen, where it was asked to dock (it first maps its
// icons elsewhere), inside the frame the window manager puts around it (a
// click while the panel is being framed is lost), with the icon shown.
inline bool trayInPlace(xcb_connection_t* connection) {
    const xcb_window_t icon = iconInTray(connection);
    if (icon == XCB_WINDOW_NONE || !viewable(connection, icon) || !iconExposed(icon)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t panel = icon;
    for (xcb_window_t parent = parentOf(connection, panel); parent != XCB_WINDOW_NONE && parent != screen->root;
         parent = parentOf(connection, parent))
        panel = parent;
    if (windowClass(connection, panel).contains("trayer")) return false;
    const QRect place = onScreen(connection, panel);
    return !place.isEmpty() && place.right() == screen->width_in_pixels - 1 &&
           place.contains(onScreen(connection, icon));
}

// A real tray host on the test display, for the tests of one program.
class TrayHost : public testing::Environment {
public:
    void SetUp() override {
        m_process.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--SetDockType"), QStringLiteral("false")});
        ASSERT_TRUE(m_process.waitForStarted());
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, TestSupport::stateDeadline))
            << "the tray host did not start";
    }
    void TearDown() override {
        m_process.terminate();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

} // namespace TrayPanel
