#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QtGlobal>

// One display: where its pixels lie on the X screen and how many of them Qt
// puts in each of its points there.
struct LaidOutDisplay {
    // The display number (the RandR monitor's name atom); 0 without X.
    quint32 id = 0;
    // Root-window pixels.
    QRect pixels;
    // Qt's device-pixel ratio of the display: pixels per point.
    double scale = 1;

    // The display in Qt's global coordinates, which are points: Qt keeps the
    // top left where the display's pixels start and divides its size by the
    // scale, rounded.
    QRect points() const;

    bool operator==(const LaidOutDisplay&) const = default;
};

// The displays, the primary one first.
using DisplayLayout = QList<LaidOutDisplay>;

// The one place that converts between Qt's global coordinates (origin at the
// top left of the virtual desktop, y down, in points), the model's global
// screen coordinates (the same points with the origin at the bottom left of
// the primary display, y up) and the X server's root-window pixels, which
// each display maps to Qt's points at its own scale.
class ScreenSpace {
public:
    // primary: the primary display's geometry in Qt global coordinates. Such
    // a space converts points only.
    explicit ScreenSpace(const QRectF& primary) : m_primary(primary) {}
    // The space of these displays.
    explicit ScreenSpace(DisplayLayout displays);
    // The space of the running application's primary screen.
    static ScreenSpace current();

    QPointF toModel(QPointF qtPoint) const;
    QPointF fromModel(QPointF modelPoint) const;
    QRectF toModel(const QRectF& qtRect) const;
    QRectF fromModel(const QRectF& modelRect) const;

    const DisplayLayout& displays() const { return m_displays; }
    // A display's frame in model points.
    QRectF frame(const LaidOutDisplay& display) const { return toModel(QRectF(display.points())); }
    // The root pixels of an area given in model points, read on the display
    // that holds the area's centre and clipped to it; empty when no display
    // holds it. A display's frame gives exactly its pixels.
    QRect toPixels(const QRectF& modelArea) const;
    // A rectangle of root pixels in model points, through the display that
    // holds most of it.
    QRectF fromPixels(const QRect& pixels) const;
    // The display that holds most of a rectangle of root pixels; the primary
    // when none holds any of it; null without displays.
    const LaidOutDisplay* displayHolding(const QRect& pixels) const;

private:
    double originY() const { return m_primary.y() + m_primary.height(); }

    QRectF m_primary;
    DisplayLayout m_displays;
};
