#pragma once

#include <QString>

class CanvasView;
class QComboBox;
class TextEditorController;
struct EditorControls;

// Brings the inspector's controls up to date from the canvas: which rows
// show, which controls are enabled, and the colour, stroke, text size,
// counter and shape values they show. Holds no state: every refresh
// recomputes everything.
namespace EditorInspector {

// Which kinds of annotation the style controls speak for now. All false
// without a document or during a drag.
struct Activity {
    bool arrow = false;
    bool text = false;
    bool markup = false;
    bool counter = false;
    bool shape = false;

    bool any() const { return arrow || text || markup || counter || shape; }
};

Activity activity(const CanvasView& canvas);

// editor is the open inline text edit, if any; editingCounterNumber keeps
// the counter field's typed text.
void refresh(const CanvasView& canvas, EditorControls& controls, TextEditorController* editor,
             bool editingCounterNumber);
void refreshCounter(const CanvasView& canvas, EditorControls& controls, bool counterFlag, bool editingCounterNumber);
void refreshShape(const CanvasView& canvas, EditorControls& controls);

// "<whole number> px", cut towards zero.
QString pixelTitle(double value);
// Removes the items after the standard ones, appends title when no item has
// it, and selects it: a value off the list shows as one extra item.
void selectTitle(QComboBox& popup, int standardCount, const QString& title);

} // namespace EditorInspector
