#pragma once

#include "document/Annotation.h"

#include <QList>

#include <optional>
#include <type_traits>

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

    // The member that holds kind T, for code written once for every kind.
    template <typename T>
    static constexpr std::optional<T> CanvasItems::*slot() {
        if constexpr (std::is_same_v<T, Arrow>)
            return &CanvasItems::arrow;
        else if constexpr (std::is_same_v<T, TextAnnotation>)
            return &CanvasItems::text;
        else if constexpr (std::is_same_v<T, MarkupAnnotation>)
            return &CanvasItems::markup;
        else if constexpr (std::is_same_v<T, CounterAnnotation>)
            return &CanvasItems::counter;
        else
            return &CanvasItems::shape;
    }
};
