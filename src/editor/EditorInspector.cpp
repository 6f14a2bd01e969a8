/*
 * Works out what the inspector should show from the canvas's tool, selection, style and document,
 * and writes it into the shared EditorControls. refresh is the full pass: activity reduces the
 * canvas to flags, the flags enable the style pickers, and refreshShape and refreshCounter fill
 * their own sections. Rows are hidden last, because their visibility is read from the enabled
 * states set earlier in the pass. Where an annotation of the right kind is selected, its own
 * values are shown before the canvas style's.
 */
#include "editor/EditorInspector.h"

#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

using Kind = ShapeAnnotation::Kind;

// The shape kind the shape controls speak for: the selected shape's, else
// the tool's.
std::optional<Kind> shapeKind(const CanvasView& canvas) {
    if (const auto shape = canvas.selected<ShapeAnnotation>()) return shape->kind;
    return canvas.tool().shapeKind();
}

// Rounds instead of truncating, so a fraction just under a whole percent still matches its list
// entry: 0.29 * 100 is slightly below 29 in floating point and shows as "29%".
QString percentTitle(double fraction) { return QStringLiteral("%1%").arg(qint64(std::round(fraction * 100))); }

void selectColour(QComboBox& popup, ArrowColour colour) { popup.setCurrentText(colour.rawValue()); }

// Several flags can be set at once, so the order of the tests decides. With the arrow tool active
// and a text selected, both arrow and text are true, and the text's colour is shown. The arrow's
// colour is also the fallback when no flag is set.
ArrowColour shownColour(const CanvasView& canvas, const EditorInspector::Activity& flags) {
    const CanvasStyle& style = canvas.style;
    if (flags.shape) {
        if (const auto shape = canvas.selected<ShapeAnnotation>()) return shape->colour;
        // Nothing is selected here, so shapeKind gives the tool's kind.
        return shapeKind(canvas) == Kind::spotlight ? style.spotlightColour : style.shapeColour;
    }
    if (flags.counter) {
        if (const auto counter = canvas.selected<CounterAnnotation>()) return counter->colour;
        return style.counterColour;
    }
    if (flags.markup) {
        if (const auto markup = canvas.selected<MarkupAnnotation>()) return markup->colour;
        return canvas.tool() == CanvasTool::highlight ? style.highlightColour : style.freehandColour;
    }
    if (flags.text) {
        if (const auto text = canvas.selected<TextAnnotation>()) return text->colour;
        return style.textColour;
    }
    if (const auto arrow = canvas.selected<Arrow>()) return arrow->colour;
    return style.arrowColour;
}

// Follows the order of shownColour but skips counter and text, which have no width of their own
// here and fall through to the arrow's. The highlight tool gets the freehand width, but refresh
// keeps the picker disabled for it.
double shownWidth(const CanvasView& canvas, const EditorInspector::Activity& flags) {
    const CanvasStyle& style = canvas.style;
    if (flags.shape) {
        if (const auto shape = canvas.selected<ShapeAnnotation>()) return shape->width;
        return shapeKind(canvas) == Kind::spotlight ? style.spotlightWidth : style.shapeWidth;
    }
    if (flags.markup) {
        if (const auto markup = canvas.selected<MarkupAnnotation>()) return markup->width;
        return style.freehandWidth;
    }
    if (const auto arrow = canvas.selected<Arrow>()) return arrow->width;
    return style.arrowWidth;
}

// Asks the inline text's own history, not the capture document's. An edit whose input is gone
// offers neither undo nor redo.
bool typingCan(TextEditorController* editor, bool redo) {
    if (!editor || !editor->input()) return false;
    QTextDocument& history = editor->input()->typingHistory();
    return redo ? history.isRedoAvailable() : history.isUndoAvailable();
}

} // namespace

namespace EditorInspector {

Activity activity(const CanvasView& canvas) {
    if (!canvas.document() || canvas.isDragging()) return {};
    const CanvasTool tool = canvas.tool();
    Activity flags;
    // Tool and selection each count on their own, so more than one flag may be true.
    flags.arrow = tool == CanvasTool::arrow || canvas.selected<Arrow>();
    flags.text = tool == CanvasTool::text || canvas.selected<TextAnnotation>();
    flags.markup = canvas.selected<MarkupAnnotation>() || tool == CanvasTool::highlight || tool == CanvasTool::freehand;
    flags.counter = tool == CanvasTool::counter || canvas.selected<CounterAnnotation>();
    const auto selectedShape = canvas.selected<ShapeAnnotation>();
    if (const auto kind = shapeKind(canvas)) {
        // A spotlight counts as a shape only while it has a border. With the spotlight tool,
        // nothing selected and the border off, shape stays false, and unless another flag is set
        // the colour and stroke rows disappear.
        if (*kind != Kind::spotlight)
            flags.shape = true;
        else
            flags.shape = selectedShape ? selectedShape->hasBorder : canvas.style.spotlightBorder;
    }
    return flags;
}

// 12.9 becomes "12 px". The text must equal a list item's exactly, since the pop-ups are matched
// by title.
QString pixelTitle(double value) { return QStringLiteral("%1 px").arg(qint64(std::trunc(value))); }

// The standard items must come first in the pop-up. With six text sizes, 40 adds "40 px" at index
// 6; a later 24 removes it and selects index 1.
void selectTitle(QComboBox& popup, int standardCount, const QString& title) {
    while (popup.count() > standardCount)
        popup.removeItem(popup.count() - 1);
    if (popup.findText(title) < 0) popup.addItem(title);
    popup.setCurrentIndex(popup.findText(title));
}

void refresh(const CanvasView& canvas, EditorControls& controls, TextEditorController* editor,
             bool editingCounterNumber) {
    const auto& document = canvas.document();
    const bool dragging = canvas.isDragging();

    // While a text is being edited, these two buttons follow its typing history, and the
    // document's is not consulted.
    controls.undoButton->setEnabled(editor ? typingCan(editor, false) : document && document->canUndo());
    controls.redoButton->setEnabled(editor ? typingCan(editor, true) : document && document->canRedo());
    controls.resetCropButton->setEnabled(document && document->isCropped() && !dragging);
    controls.cropButton->setEnabled(canvas.selection().has_value() && !dragging);
    const bool anySelected = canvas.selected<Arrow>() || canvas.selected<TextAnnotation>() ||
                             canvas.selected<MarkupAnnotation>() || canvas.selected<CounterAnnotation>() ||
                             canvas.selected<ShapeAnnotation>();
    controls.deleteArrowButton->setEnabled(anySelected && !dragging);

    const Activity flags = activity(canvas);
    refreshShape(canvas, controls);
    controls.colourPicker->setEnabled(flags.any());
    refreshCounter(canvas, controls, flags.counter, editingCounterNumber);
    const auto markup = canvas.selected<MarkupAnnotation>();
    // Highlighting sets the markup flag too, but without freehand it has no stroke to adjust: its
    // colour row shows and its stroke row does not.
    const bool freehand =
        (markup && markup->kind == MarkupAnnotation::Kind::freehand) || canvas.tool() == CanvasTool::freehand;
    controls.widthPicker->setEnabled(flags.arrow || flags.shape || (flags.markup && freehand));
    controls.textSizePicker->setEnabled(flags.text);
    controls.editTextButton->setEnabled(canvas.selected<TextAnnotation>() && !dragging);

    const auto text = canvas.selected<TextAnnotation>();
    selectTitle(*controls.textSizePicker, int(EditorControls::textSizes.size()),
                pixelTitle(text ? text->fontSize : canvas.style.textSize));
    selectColour(*controls.colourPicker, shownColour(canvas, flags));
    controls.widthPicker->setCurrentText(pixelTitle(shownWidth(canvas, flags)));

    // Must come after the setEnabled calls above, or rows would show by the previous refresh's
    // state.
    for (const auto& [row, control] : controls.inspectorRows)
        row->setHidden(!control->isEnabled());
    controls.editTextButton->setHidden(!flags.text);
    controls.cropButton->setVisible(canvas.tool() == CanvasTool::crop || canvas.selection());
    controls.resetCropButton->setVisible(document && document->isCropped());
    // Enabled needs a selection and no drag, so the button also vanishes while dragging.
    controls.deleteArrowButton->setHidden(!controls.deleteArrowButton->isEnabled());
}

void refreshCounter(const CanvasView& canvas, EditorControls& controls, bool counterFlag, bool editingCounterNumber) {
    const auto selected = canvas.selected<CounterAnnotation>();
    // Visibility ignores dragging, while counterFlag is false during a drag: the section stays in
    // place, disabled, instead of jumping.
    controls.counterControls->setVisible(canvas.tool() == CanvasTool::counter || selected);
    controls.counterNumberField->setEnabled(counterFlag);
    controls.counterSizePicker->setEnabled(counterFlag);
    controls.counterNumberLabel->setText(selected ? QStringLiteral("Number") : QStringLiteral("Next"));
    // Writing the field during an edit would replace what the user has typed so far.
    if (!editingCounterNumber) {
        std::optional<int> number;
        if (selected)
            number = selected->number;
        else if (const auto& document = canvas.document())
            number = document->nextCounterNumber();
        // Without a number the field is emptied, which lets the placeholder show.
        controls.counterNumberField->setText(number ? QString::number(*number) : QString());
        controls.counterNumberField->setPlaceholderText(QStringLiteral("End"));
    }
    selectTitle(*controls.counterSizePicker, int(EditorControls::counterSizes.size()),
                pixelTitle(selected ? selected->diameter : canvas.style.counterDiameter));
}

void refreshShape(const CanvasView& canvas, EditorControls& controls) {
    const auto selected = canvas.selected<ShapeAnnotation>();
    const auto kind = shapeKind(canvas);
    // Does not use Activity::shape, which is false for a spotlight without a border. The border
    // box has to stay enabled then, or the border could not be turned on again.
    const bool editable = canvas.document() && !canvas.isDragging();
    const bool spotlight = kind == Kind::spotlight;
    const CanvasStyle& style = canvas.style;
    controls.shapeControls->setHidden(!kind);
    controls.spotlightControls->setVisible(spotlight);
    controls.spotlightBorderButton->setChecked(selected ? selected->hasBorder : style.spotlightBorder);
    controls.spotlightRadiusPicker->setCurrentText(
        pixelTitle(selected ? selected->cornerRadius : style.spotlightRadius));
    controls.spotlightBorderButton->setEnabled(editable);
    controls.spotlightRadiusPicker->setEnabled(editable);
    controls.shapeFillButton->setVisible(kind == Kind::rectangle || kind == Kind::oval);
    controls.shapeFillButton->setChecked(selected ? selected->filled : style.shapeFilled);
    controls.shapeFillButton->setEnabled(editable);
    controls.shapeOpacityLabel->setText(spotlight ? QStringLiteral("Dimming") : QStringLiteral("Opacity"));

    QComboBox& opacity = *controls.shapeOpacityPicker;
    // Dimming and opacity share one picker with different lists, so it is refilled on every
    // refresh.
    opacity.clear();
    if (spotlight)
        for (const int percent : EditorControls::dimmingPercents)
            opacity.addItem(QStringLiteral("%1%").arg(percent));
    else
        for (const int percent : EditorControls::opacityPercents)
            opacity.addItem(QStringLiteral("%1%").arg(percent));
    const double value = selected ? selected->opacity : spotlight ? style.spotlightOpacity : style.shapeOpacity;
    // The count is taken just after refilling, so it covers only standard items, five for a
    // spotlight and four otherwise. A spotlight at 0.4 gets "40%" as a sixth item, which the next
    // clear removes.
    selectTitle(opacity, opacity.count(), percentTitle(value));
    opacity.setEnabled(editable);
}

} // namespace EditorInspector
