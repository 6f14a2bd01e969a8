#pragma once

class CanvasView;
class QEvent;
class QKeyEvent;

// The canvas's pointer and key events as gestures and commands on its public
// side: presses, drags and releases go to the canvas's interaction, arrow
// keys to the tool's handler, the rest to the key commands.
namespace CanvasInput {

// Handles a pointer press, double click, move or release, or the release of
// a modifier key; false for any other event, which QWidget then handles.
bool route(CanvasView& canvas, QEvent* event);
void keyPress(CanvasView& canvas, QKeyEvent* event);
// The cursor and colour preview after the pointer entered or left the
// canvas, or the canvas moved under it.
void pointerFeedback(CanvasView& canvas, QEvent* event);

bool windowActive(const CanvasView& canvas);

} // namespace CanvasInput
