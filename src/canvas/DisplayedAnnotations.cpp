/*
 * Merges the stored annotations with the items of a running gesture into one list to draw, and
 * records which entries the gesture touches.
 */
#include "canvas/DisplayedAnnotations.h"

#include <algorithm>

DisplayedAnnotations DisplayedAnnotations::make(const QList<Annotation>& stored, const CanvasItems& pending,
                                                const std::optional<TextAnnotation>& editingText) {
    DisplayedAnnotations displayed;
    if (editingText) {
        displayed.list.reserve(stored.size());
        for (const Annotation& annotation : stored) {
            if (annotation.id() != editingText->id) displayed.list.append(annotation);
        }
    } else {
        // QList shares its data until it is modified, so with no pending item this costs no copy
        // of the annotations.
        displayed.list = stored;
    }
    displayed.firstPending = displayed.list.size();
    // Stored A, B, C with a pending B and a new D give A, B, C, D, where B is the pending value;
    // pendingIndices is then 1, 3 and firstPending 1. Replacing in place keeps the stacking order
    // steady during a gesture.
    for (const Annotation& item : pending.annotations()) {
        const QUuid id = item.id();
        const auto same = std::find_if(displayed.list.begin(), displayed.list.end(),
                                       [&id](const Annotation& annotation) { return annotation.id() == id; });
        qsizetype index = displayed.list.size();
        if (same == displayed.list.end()) {
            displayed.list.append(item);
        } else {
            index = same - displayed.list.begin();
            *same = item;
        }
        displayed.pendingIndices.append(index);
        displayed.firstPending = std::min(displayed.firstPending, index);
    }
    return displayed;
}

std::optional<qsizetype> DisplayedAnnotations::spotlightIndex() const {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto* shape = std::get_if<ShapeAnnotation>(&list[i].payload);
        if (shape && shape->kind == ShapeAnnotation::Kind::spotlight) return i;
    }
    return std::nullopt;
}
