#pragma once

#include "canvas/CanvasItems.h"
#include "canvas/CanvasTool.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

// The marks drawn around the pending or selected items: frames, square
// handles and arrow end circles. Their sizes are in canvas points, so they
// look the same at every zoom.
struct FeedbackMark {
    enum Kind { endpoint, frame, handle };

    Kind kind;
    // The frame's rectangle, or the mark's centre as an empty rectangle, in
    // image pixels.
    QRectF area;

    static constexpr double endpointDiameter = 10;
    static constexpr double endpointLineWidth = 1.5;
    static constexpr double handleSide = 8;
    static constexpr double lineWidth = 1;
    // The crop outline's dashes: drawn, then gap.
    static constexpr double dash = 5;
    static constexpr double gap = 3;

    // The marks for each item of targets (the pending item, else the
    // selected one, of each kind) with the tools that show them, in drawing
    // order: arrow, text, markup, counter, shape.
    static QList<FeedbackMark> forItems(CanvasTool tool, const CanvasItems& targets);
    // How far, in canvas points, a mark reaches beyond its area.
    static double reach();
};

// Both draw with painter's transform in image pixels scaled by zoom.
void drawFeedback(QPainter& painter, const QList<FeedbackMark>& marks, double zoom, const QColor& accent);
void drawCropOutline(QPainter& painter, const QRectF& selection, double zoom, const QColor& accent);
