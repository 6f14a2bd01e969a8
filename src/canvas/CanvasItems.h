#pragma once

#include "document/Annotation.h"

#include <QList>

#include <optional>

// At most one annotation of each kind: the items a gesture is making or
// changing before they reach the document, or what selection feedback is
// drawn for.
struct CanvasItems {
    std::optional<Arrow> arrow;
    std::optional<TextAnnotation> text;
    std::optional<MarkupAnnotation> markup;
    std::optional<CounterAnnotation> counter;
    std::optional<ShapeAnnotation> shape;

    // The items that are set, in the order arrow, text, markup, counter, shape.
    QList<Annotation> annotations() const;
    bool isEmpty() const;
};
