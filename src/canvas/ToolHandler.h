#pragma once

#include "canvas/CanvasTool.h"
#include "canvas/DragUpdate.h"
#include "document/TextResizeHandle.h"

#include <QCursor>
#include <QPointF>

#include <optional>

class CanvasView;

// What one tool does on the canvas: its press, the drag that press started,
// the release, the resize handles it lets the pointer grab, its cursor and
// the arrow keys. The canvas routes its events to the chosen tool's handler
// and keeps the gesture's state (drag, pending items, selection) itself, so
// a handler holds none. The tool never changes during a drag (choosing one
// resets the interaction), so the handler that started a drag sees it end.
class ToolHandler {
public:
    virtual ~ToolHandler() = default;

    // A press at p (image pixels) inside the image, the interaction just
    // reset; clickCount is 2 for the second press of a double click. Starts
    // the gesture by setting the canvas's drag, or acts at once.
    virtual void press(CanvasView& canvas, QPointF p, int clickCount) const = 0;
    // What the canvas's drag shows with the pointer at p; nothing when the
    // update changes nothing. The default serves the drags that change an
    // annotation already in the document (moves, resizes, ends).
    virtual std::optional<DragUpdate::Preview> drag(const CanvasView& canvas, bool shift, QPointF p) const;
    // The release of the canvas's drag: its pending items become one named
    // edit of the document, so one gesture is one undo step. moved: whether
    // any update left the press point. The default commits the drags of
    // drag, except a handle or end pressed and released without movement.
    virtual void release(CanvasView& canvas, bool moved) const;
    // The resize handle of the selected item under p that this tool grabs;
    // none unless the tool offers handles.
    virtual std::optional<TextResizeHandle> handleAt(const CanvasView& canvas, QPointF p) const;
    // The cursor over the image away from a handle.
    virtual QCursor cursor(const CanvasView& canvas) const;
    // An arrow key's move by delta image pixels; false when nothing moved.
    // The default moves the selected annotation as one named edit.
    virtual bool nudge(CanvasView& canvas, QPointF delta) const;

protected:
    // Tells the canvas's owner the gesture changed.
    static void changed(CanvasView& canvas);
    // Starts the move or resize of the selected item's handle under p that
    // tool grabs; false when there is none.
    static bool grabHandle(CanvasView& canvas, CanvasTool tool, QPointF p);
};

// The handler of each tool, from the table in ToolHandler.cpp.
const ToolHandler& toolHandler(CanvasTool tool);
