#pragma once

#include "platform/RunningApplication.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>

// One display (a RandR monitor).
struct ShareableDisplay {
    // The display number: the monitor's 32-bit id.
    quint32 displayID = 0;
    // Its frame in global screen points, origin at the bottom left of the
    // primary display, y up: Qt's geometry of the screen.
    QRectF frame;
};

// One top-level window.
struct ShareableWindow {
    // Window layers: 0 holds ordinary application windows.
    static constexpr int desktopLayer = -1000;
    static constexpr int belowLayer = -1;
    static constexpr int normalLayer = 0;
    static constexpr int floatingLayer = 3;
    static constexpr int dockLayer = 20;
    static constexpr int notificationLayer = 25;
    static constexpr int popUpLayer = 101;

    // The application's own window (not the window manager's frame around it).
    quint32 windowID = 0;
    // The window's area in global screen points (origin bottom left, y up),
    // without the window manager's decorations.
    QRectF frame;
    // Pixels per point of the display that holds most of the window.
    double pointPixelScale = 1;
    QString title;
    // The class part of WM_CLASS; empty when the window sets none.
    QString className;
    // Nothing when the owning process cannot be told (a remote client).
    std::optional<RunningApplication> owningApplication;
    int layer = normalLayer;
    // Mapped, viewable and not minimised.
    bool isOnScreen = false;
    // Opacity from 0 to 1.
    double alpha = 1;
};

// What a capture may take, as the window system reports it at one moment.
struct ShareableContent {
    QList<ShareableDisplay> displays;
    // Front to back.
    QList<ShareableWindow> windows;
    // Every local process connected to the display, this one included.
    QList<RunningApplication> applications;
};

// Which windows a content listing includes.
struct ContentQuery {
    bool excludingDesktopWindows = false;
    bool onScreenWindowsOnly = false;
    // Whether the applications connected to the display are listed too.
    bool listingApplications = true;
};
