#pragma once

#include <QHash>

#include <xcb/xcb.h>

#include <memory>

class QSocketNotifier;
class XcbConnection;

// Which application windows have drawn themselves since they were last
// mapped. A window without a background of its own shows what lay beneath
// it until its application first draws (and under Composite its pixmap
// holds a copy of that), so its pixels are its own only once the Damage
// extension has reported drawing into it. The server reports as damage what
// a map or a change of the windows around exposes, too; so until a window
// has drawn, each such change has the server paint its background, if it
// has one, and its application draw it again, and only damage after that
// counts. Windows are followed from their creation, or
// from the watch's start for those already there; one mapped before the
// watch began counts as drawn. Main thread only, on a connection of its own
// whose events it reads as they come.
class X11DrawWatch {
public:
    // Throws LabError when the display cannot be reached or has no Damage
    // extension.
    X11DrawWatch();
    ~X11DrawWatch();
    X11DrawWatch(const X11DrawWatch&) = delete;
    X11DrawWatch& operator=(const X11DrawWatch&) = delete;

    // Whether window has drawn since it was last mapped, as the events the
    // server has sent so far tell; true for a window the watch does not follow.
    bool hasDrawn(xcb_window_t window);

private:
    struct Followed {
        quint32 damage = 0;
        bool mapped = false;
        bool drawn = true;
        // The request from which its damage reports count; those the
        // server sent before say nothing of drawing.
        quint32 reportsFrom = 0;
    };

    // Follows window from now on; made says it was just created, so that
    // its map cannot have been long before.
    void follow(xcb_window_t window, bool made);
    // A followed window mapped or unmapped: not drawn since.
    void shown(xcb_window_t window, bool mapped);
    // Has the application of a window not drawn yet draw it again, and
    // counts its damage only from then on.
    void drawAgain(xcb_window_t window, Followed& followed);
    void readEvents();

    std::unique_ptr<XcbConnection> m_connection;
    quint8 m_damageNotify = 0;
    QHash<xcb_window_t, Followed> m_windows;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
