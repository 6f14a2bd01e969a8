#pragma once

#include "canvas/CanvasItems.h"

#include <QList>

#include <optional>

// What the canvas draws: the document's annotations without the text open in
// the inline editor (which shows it itself), with each pending item in place
// of the stored annotation of the same identity, or on top when it is new.
struct DisplayedAnnotations {
    QList<Annotation> list;
    // The index of the first entry a gesture is changing; list.size() when
    // none is. Entries before it are exactly the stored ones.
    qsizetype firstPending = 0;
    // The indices of the entries that are pending items.
    QList<qsizetype> pendingIndices;

    static DisplayedAnnotations make(const QList<Annotation>& stored, const CanvasItems& pending,
                                     const std::optional<TextAnnotation>& editingText);
    // The first spotlight of the list, which dims the image.
    std::optional<qsizetype> spotlightIndex() const;
};
