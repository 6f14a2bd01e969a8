/*
 * Copies a selected annotation's style into the defaults of its kind and leaves the other kinds'
 * defaults alone.
 */
#include "canvas/CanvasStyle.h"

void CanvasStyle::adopt(const Arrow& arrow) {
    arrowColour = arrow.colour;
    arrowWidth = arrow.width;
}

void CanvasStyle::adopt(const TextAnnotation& text) {
    textColour = text.colour;
    textSize = text.fontSize;
}

void CanvasStyle::adopt(const MarkupAnnotation& markup) {
    // Returning early keeps a highlight's width out of freehandWidth.
    if (markup.kind == MarkupAnnotation::Kind::highlight) {
        highlightColour = markup.colour;
        return;
    }
    freehandColour = markup.colour;
    freehandWidth = markup.width;
}

void CanvasStyle::adopt(const CounterAnnotation& counter) {
    counterColour = counter.colour;
    counterDiameter = counter.diameter;
}

void CanvasStyle::adopt(const ShapeAnnotation& shape) {
    // Spotlights have their own set of defaults, so the return keeps their opacity and width from
    // reaching the next rectangle, oval or line.
    if (shape.kind == ShapeAnnotation::Kind::spotlight) {
        spotlightOpacity = shape.opacity;
        spotlightRadius = shape.cornerRadius;
        spotlightBorder = shape.hasBorder;
        spotlightColour = shape.colour;
        spotlightWidth = shape.width;
        return;
    }
    shapeColour = shape.colour;
    shapeWidth = shape.width;
    shapeOpacity = shape.opacity;
    // After a line is adopted, the next rectangle or oval still takes the earlier fill choice.
    if (shape.kind != ShapeAnnotation::Kind::line) shapeFilled = shape.filled;
}
