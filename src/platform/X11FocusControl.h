#pragma once

#include "platform/FocusService.h"
#include "platform/XcbConnection.h"

#include <optional>

// The X11 half of the focus service: the active window, activation through
// the window manager, the held modifiers and keys, and the paste keystroke
// (XTest).
class X11FocusControl {
public:
    explicit X11FocusControl(const XcbConnection& connection) : m_connection(connection) {}

    std::optional<DesktopWindow> frontmostWindow() const;
    // The managed windows whose WM_CLASS class is windowClass, in the window
    // manager's order of mapping; none without a window manager.
    QList<DesktopWindow> windowsOfClass(const QString& windowClass) const;
    // The topmost managed window of application that is not minimised;
    // nothing without a window manager or such a window.
    std::optional<DesktopWindow> frontWindowOf(const RunningApplication& application) const;
    bool hasInputFocus(const DesktopWindow& window) const;
    void activate(const DesktopWindow& window) const;
    bool modifiersDown() const;
    // The X key codes of the keys held down now.
    QList<quint8> keysDown() const;
    // The paste keystroke through XTest, as FocusService::postPaste: the X
    // server is grabbed while it looks at the keys and takes the keystroke.
    PasteKeystroke postPaste() const;

private:
    // The window described, with its application's name.
    DesktopWindow describe(xcb_window_t client, const RunningApplication& application,
                           const QString& windowClass) const;
    // The window and its ancestors up to the root, innermost first.
    QList<xcb_window_t> ancestry(xcb_window_t window) const;

    const XcbConnection& m_connection;
};
