#pragma once

#include "smartcapture/CropCandidate.h"
#include "smartcapture/CropRect.h"

#include <QImage>
#include <QList>
#include <QPointF>

// One rectangle the image analysis found, in normalised coordinates of the
// image (0 to 1 on each side) with the origin at the bottom left, y up.
struct RectangleObservation {
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
    // The corners' bounding box, in the same coordinates.
    CropRect boundingBox;
    // How surely it is a rectangle, 0 to 1.
    double confidence = 0;
};

// Rectangles found by image analysis (OpenCV: edges, contours, polygons),
// kept when they stand upright. Pure, safe on any thread.
namespace VisualCandidates {

// The image's rectangles as the analysis reports them, best first: at most
// 32, each convex with right angles within 5°, at least 0.06 of the image's
// shorter side across, its shorter side at least 0.1 of its longer, and a
// confidence of at least 0.65.
QList<RectangleObservation> detectRectangles(const QImage& image);

// The upright observations as proposals in pixels of an image of that
// size, with ids "vision-N", N the observation's place in the list.
QList<CropCandidate> fromObservations(const QList<RectangleObservation>& observations, QSize image);

// detectRectangles, then fromObservations.
QList<CropCandidate> rectangles(const QImage& image);

} // namespace VisualCandidates
