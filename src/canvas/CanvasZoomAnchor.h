#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

// An image point that must stay under a point of the viewport while the zoom
// changes, taken on one document.
struct CanvasZoomAnchor {
    QUuid documentID;
    // In image pixels from the image's top-left corner.
    QPointF imagePoint;
    // From the top-left corner of the visible part of the canvas.
    QPointF viewportPoint;

    // The scroll origin that puts imagePoint under viewportPoint on a canvas
    // whose image lies at imageRect, kept within the scroll range (0 to
    // contentSize - viewportSize; a value that is not a number becomes 0).
    QPointF scrollOrigin(const QRectF& imageRect, double zoom, QSizeF contentSize, QSizeF viewportSize) const;
};
