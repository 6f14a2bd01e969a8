#pragma once

#include "canvas/CanvasItems.h"
#include "canvas/CanvasView.h"
#include "canvas/DragUpdate.h"
#include "document/CaptureDocument.h"

#include <optional>

// The gesture of the tools that draw one new annotation from the press (the
// markup and shape tools): the item waits among the canvas's pending items,
// each pointer update previews a changed copy of it, and the release hands
// it to the document. Each tool keeps what its item is and how the pointer
// changes it.
namespace DrawingGesture {

// Starts drawing item: nothing of its kind stays selected, the item is
// pending and the canvas's drag is drag.
template <typename Item>
void begin(CanvasView& canvas, Item item, CanvasDrag::Any drag) {
    canvas.select<Item>(std::nullopt);
    canvas.setPending<Item>(std::move(item));
    canvas.drag = std::move(drag);
}

// The pending item as follow (a callable taking Item&) leaves it; nothing
// when none is pending or follow returns false, the update changing nothing.
template <typename Item, typename Follow>
std::optional<DragUpdate::Preview> preview(const CanvasView& canvas, Follow follow) {
    std::optional<Item> item = canvas.pending().*CanvasItems::slot<Item>();
    if (!item || !follow(*item)) return std::nullopt;
    return *item;
}

// Adds the pending item through add; the new item is selected once the
// document takes it.
template <typename Item>
void commit(CanvasView& canvas, bool (CaptureDocument::*add)(const Item&)) {
    const std::optional<Item> item = canvas.pending().*CanvasItems::slot<Item>();
    if (item && ((*canvas.document()).*add)(*item)) canvas.select(item);
}

} // namespace DrawingGesture
