#pragma once

#include <QList>
#include <QRectF>
#include <QtGlobal>

class CaptureProvider;
class QScreen;

// One display as it was when a capture was requested. Two layouts are the
// same when number, frame and scale are exactly equal.
struct CaptureDisplayLayout {
    quint32 id = 0;
    // Qt's global geometry of the screen, in points.
    QRectF frame;
    double scale = 1;

    friend bool operator==(const CaptureDisplayLayout&, const CaptureDisplayLayout&) = default;

    // The displays in Qt's screen order; a display without a number is 0.
    static QList<CaptureDisplayLayout> current(const CaptureProvider& provider);
};

// The first screen whose geometry holds the pointer (its minimum edges in,
// its maximum edges out), else the primary screen, which may be none.
QScreen* screenUnderPointer();

// The screen showing the largest part of bounds (Qt's global coordinates);
// the first screen when bounds meets none or areas are equal; none without screens.
QScreen* screenForWindowBounds(const QRectF& bounds);
