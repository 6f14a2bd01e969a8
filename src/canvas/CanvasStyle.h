#pragma once

#include "document/Arrow.h"
#include "document/ArrowColour.h"
#include "document/CounterAnnotation.h"
#include "document/MarkupAnnotation.h"
#include "document/ShapeAnnotation.h"
#include "document/TextAnnotation.h"

// The styles new annotations take, one set per kind. Selecting an annotation
// makes its style the default for its kind (adopt); nothing else changes here.
struct CanvasStyle {
    ArrowColour shapeColour = ArrowColour::red;
    double shapeWidth = 5;
    bool shapeFilled = false;
    double shapeOpacity = 1;
    double spotlightOpacity = 0.65;
    double spotlightRadius = 12;
    bool spotlightBorder = false;
    ArrowColour spotlightColour = ArrowColour::white;
    double spotlightWidth = 5;
    ArrowColour counterColour = ArrowColour::red;
    double counterDiameter = 48;
    ArrowColour highlightColour = ArrowColour::yellow;
    ArrowColour freehandColour = ArrowColour::red;
    double freehandWidth = 5;
    ArrowColour textColour = ArrowColour::red;
    double textSize = 32;
    ArrowColour arrowColour = ArrowColour::red;
    double arrowWidth = 5;

    void adopt(const Arrow& arrow);
    void adopt(const TextAnnotation& text);
    // A highlight gives only its colour; its width is not a style.
    void adopt(const MarkupAnnotation& markup);
    void adopt(const CounterAnnotation& counter);
    // A line gives no fill flag; a spotlight sets only the spotlight styles.
    void adopt(const ShapeAnnotation& shape);
};
