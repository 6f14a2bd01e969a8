#pragma once

#include "platform/ScreenSpace.h"
#include "platform/ShareableContent.h"
#include "platform/XcbConnection.h"

#include <QList>
#include <QRect>

// One RandR monitor, in root-window pixels.
struct X11Monitor {
    xcb_atom_t name = XCB_ATOM_NONE;
    QRect rect;
    bool primary = false;
};

// The active monitors; the first is the primary one.
QList<X11Monitor> listMonitors(const XcbConnection& connection);

// The global screen space of the current monitors.
ScreenSpace monitorSpace(const QList<X11Monitor>& monitors);

// The monitors as displays whose number is the monitor's name atom.
QList<ShareableDisplay> shareableDisplays(const QList<X11Monitor>& monitors);
