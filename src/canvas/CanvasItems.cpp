/*
 * Gathers whichever of the five optional items are set into one list, in a fixed order, and tells
 * when none is set.
 */
#include "canvas/CanvasItems.h"

QList<Annotation> CanvasItems::annotations() const {
    QList<Annotation> items;
    if (arrow) items.append(Annotation{*arrow});
    if (text) items.append(Annotation{*text});
    if (markup) items.append(Annotation{*markup});
    if (counter) items.append(Annotation{*counter});
    if (shape) items.append(Annotation{*shape});
    return items;
}

bool CanvasItems::isEmpty() const { return !arrow && !text && !markup && !counter && !shape; }
