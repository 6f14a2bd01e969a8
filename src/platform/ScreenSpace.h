#pragma once

#include <QPointF>
#include <QRectF>

// The one place that converts between Qt's global coordinates (origin at the
// top left of the virtual desktop, y down) and the model's global screen
// coordinates (origin at the bottom left of the primary display, y up).
class ScreenSpace {
public:
    // primary: the primary display's geometry in Qt global coordinates.
    explicit ScreenSpace(const QRectF& primary) : m_primary(primary) {}
    // The space of the running application's primary screen.
    static ScreenSpace current();

    QPointF toModel(QPointF qtPoint) const;
    QPointF fromModel(QPointF modelPoint) const;
    QRectF toModel(const QRectF& qtRect) const;
    QRectF fromModel(const QRectF& modelRect) const;

private:
    double originY() const { return m_primary.y() + m_primary.height(); }

    QRectF m_primary;
};
