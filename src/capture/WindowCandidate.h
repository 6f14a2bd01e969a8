#pragma once

#include <QList>
#include <QRectF>
#include <QSet>
#include <QtGlobal>

#include <optional>

// One on-screen window as the active-window capture considers it.
struct WindowCandidate {
    quint32 id = 0;
    // The owning application's process.
    qint32 pid = 0;
    // 0 holds ordinary application windows.
    int layer = 0;
    // Global screen points, origin at the top left of the primary display, y down.
    QRectF bounds;
    // Opacity from 0 to 1; a window that reports none is opaque.
    double alpha = 1;

    // The first of candidates (front to back) that belongs to pid, sits on
    // layer 0, is not fully transparent, is at least 2 × 2 points and, when
    // allowedIDs is given, is among them. Nothing otherwise: never another
    // window or application in its place.
    static std::optional<WindowCandidate> frontmost(const QList<WindowCandidate>& candidates, qint32 pid,
                                                    const std::optional<QSet<quint32>>& allowedIDs);
};
