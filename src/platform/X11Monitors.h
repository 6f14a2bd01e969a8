#pragma once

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
