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

    // An area of the root, in its pixels, that the server composes from the
    // top levels' own pixmaps as it composes the screen: each viewable one
    // over those below (a translucent one over black, not over them), the
    // root's own pixels where none lies. The top levels of the filter's
    // excluded applications, other than the windows it keeps, are left out:
    // what lay under them comes from the windows below, else from the
    // root's background as the server paints it. With nothing excluded this
    // is the screen's own picture.
    QImage compose(const QRect& area, const ContentFilter& filter) const;
    // The client area of a viewable top level, read from its own pixmap.
    QImage window(xcb_window_t windowID) const;

private:
    // Throws LabError when the server could not redirect the windows.
    void requireRedirection() const;
    bool isExcluded(const X11TopLevel& topLevel, const ContentFilter& filter) const;

    const XcbConnection& m_connection;
    const X11Grabber& m_grabber;
    bool m_redirected = false;
};
