#pragma once

#include "platform/ContentFilter.h"
#include "platform/X11Grabber.h"
#include "platform/X11TopLevels.h"
#include "platform/XcbConnection.h"

#include <QImage>
#include <QRect>

// Pictures built from the windows' own pixmaps, which the Composite
// extension keeps for every child of the root once they are redirected.
class X11Compositor {
public:
    // Redirects the root's children (automatically: the server still draws
    // the screen) for as long as the connection lasts.
    X11Compositor(const XcbConnection& connection, const X11Grabber& grabber);

    // An area of the root, in its pixels, without the top levels of the
    // filter's excluded applications other than the windows it keeps: what
    // lay under them is rebuilt from the windows below, bottom to top, over
    // the root's background.
    QImage withoutExcluded(const QRect& area, const ContentFilter& filter) const;
    // The client area of a viewable top level, read from its own pixmap.
    QImage window(xcb_window_t windowID) const;

private:
    // Throws LabError when the server could not redirect the windows.
    void requireRedirection() const;
    bool isExcluded(const X11TopLevel& topLevel, const ContentFilter& filter) const;
    void paintBackground(QImage& image, const QRect& area, const QRegion& region) const;

    const XcbConnection& m_connection;
    const X11Grabber& m_grabber;
    bool m_redirected = false;
};
