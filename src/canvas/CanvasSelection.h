#pragma once

#include "canvas/CanvasItems.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <type_traits>

class CaptureDocument;

// The canvas selects at most one annotation: one identity field per kind, of
// which at most one holds a value. An identity may outlive its annotation
// (after an undo); every lookup then finds nothing until dropStale clears it.
struct CanvasSelection {
    std::optional<QUuid> arrowID;
    std::optional<QUuid> textID;
    std::optional<QUuid> markupID;
    std::optional<QUuid> counterID;
    std::optional<QUuid> shapeID;

    bool isEmpty() const;

    // The first annotation of the kind in document order with the selected
    // identity; nothing without a document or identity.
    std::optional<Arrow> arrow(const CaptureDocument* document) const;
    // The text open in the inline editor counts as the selected text.
    std::optional<TextAnnotation> text(const CaptureDocument* document,
                                       const std::optional<TextAnnotation>& editingText) const;
    std::optional<MarkupAnnotation> markup(const CaptureDocument* document) const;
    std::optional<CounterAnnotation> counter(const CaptureDocument* document) const;
    std::optional<ShapeAnnotation> shape(const CaptureDocument* document) const;
    // The lookup of kind T.
    template <typename T>
    std::optional<T> find(const CaptureDocument* document, const std::optional<TextAnnotation>& editingText) const {
        if constexpr (std::is_same_v<T, Arrow>)
            return arrow(document);
        else if constexpr (std::is_same_v<T, TextAnnotation>)
            return text(document, editingText);
        else if constexpr (std::is_same_v<T, MarkupAnnotation>)
            return markup(document);
        else if constexpr (std::is_same_v<T, CounterAnnotation>)
            return counter(document);
        else
            return shape(document);
    }
    // The identity field of kind T.
    template <typename T>
    static constexpr std::optional<QUuid> CanvasSelection::*field() {
        if constexpr (std::is_same_v<T, Arrow>)
            return &CanvasSelection::arrowID;
        else if constexpr (std::is_same_v<T, TextAnnotation>)
            return &CanvasSelection::textID;
        else if constexpr (std::is_same_v<T, MarkupAnnotation>)
            return &CanvasSelection::markupID;
        else if constexpr (std::is_same_v<T, CounterAnnotation>)
            return &CanvasSelection::counterID;
        else
            return &CanvasSelection::shapeID;
    }
    // All five lookups.
    CanvasItems items(const CaptureDocument* document, const std::optional<TextAnnotation>& editingText) const;

    // Clears each identity whose lookup finds nothing.
    void dropStale(const CaptureDocument* document, const std::optional<TextAnnotation>& editingText);
};

// The text under point (image pixels) when no arrow, markup, counter or shape
// other than a spotlight lies above it there; annotations are tested within
// 6 view points, texts by their frame alone.
std::optional<TextAnnotation> textAt(const QList<Annotation>& annotations, QPointF point, double zoom);

// The bounds in image pixels of what is selected or being made: the crop
// selection made integral, else the first of shape, counter, text, markup,
// arrow (each the pending item, else the selected one).
std::optional<QRectF> selectionBounds(const std::optional<QRectF>& cropSelection, const CanvasItems& pending,
                                      const CanvasItems& selected);
