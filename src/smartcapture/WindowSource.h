#pragma once

#include "smartcapture/CropRect.h"

#include <QString>
#include <QtGlobal>

// The window Smart Capture freezes.
struct WindowSource {
    // The X window of the application (not the window manager's frame).
    quint32 id = 0;
    // The process that owns it.
    qint32 pid = 0;
    // The application's name; "App" when it has none.
    QString name;
    // Its area in Qt's global coordinates: screen points, origin at the top
    // left of the virtual desktop, y down.
    CropRect bounds;

    bool operator==(const WindowSource&) const = default;
};
