#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasItems.h"
#include "canvas/CanvasRenderer.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTool.h"
#include "canvas/DragUpdate.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CaptureDocument;

// The editor's drawing surface: shows one document at a zoom and holds what
// the editing gestures work on: the tool, the crop selection, the pending
// items of a gesture, the selection and the styles new annotations take. It
// tells its owner what happened only through its callbacks, each called
// synchronously once the canvas has finished its own changes.
//
// Canvas points have their origin at the top left, y down; image points are
// pixels of the document's current image. One image pixel is zoom points.
class CanvasView : public QWidget {
    Q_OBJECT

public:
    using Tool = CanvasTool;

    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    const std::shared_ptr<CaptureDocument>& document() const { return m_document; }
    // Every assignment, of the same document too: onWillReplaceDocument, the
    // store, onDidReplaceDocument, the interaction reset, deselection.
    void setDocument(std::shared_ptr<CaptureDocument> document);
    Tool tool() const { return m_tool; }
    // Resets the interaction and the pointer feedback; onToolChange only
    // when the tool differs.
    void setTool(Tool tool);
    double zoom() const { return m_zoom; }
    // A zoom that is not a finite number above 0 is ignored (it would make
    // every conversion infinite); any other is stored as given.
    void setZoom(double zoom);

    // The crop tool's selection, in image pixels.
    const std::optional<QRectF>& selection() const { return m_selection; }
    void setSelection(std::optional<QRectF> selection);
    // What a gesture is making or changing, not yet in the document. Each
    // setter repaints only what changed on screen.
    const CanvasItems& pending() const { return m_pending; }
    void setPendingArrow(std::optional<Arrow> arrow);
    void setPendingText(std::optional<TextAnnotation> text);
    void setPendingMarkup(std::optional<MarkupAnnotation> markup);
    void setPendingCounter(std::optional<CounterAnnotation> counter);
    void setPendingShape(std::optional<ShapeAnnotation> shape);
    // The image point of the latest drag start or update.
    std::optional<QPointF> interactionPoint;
    std::optional<CanvasDrag::Any> drag;
    bool isDragging() const { return drag.has_value(); }

    // The text open in the inline editor, set by that editor; the canvas
    // leaves its stored copy out of the drawing and treats it as selected.
    const std::optional<TextAnnotation>& editingText() const { return m_editingText; }
    void setEditingText(std::optional<TextAnnotation> text);

    CanvasStyle style;

    // Selection.
    const CanvasSelection& selectedIDs() const { return m_selected; }
    std::optional<Arrow> selectedArrow() const;
    std::optional<TextAnnotation> selectedText() const;
    std::optional<MarkupAnnotation> selectedMarkup() const;
    std::optional<CounterAnnotation> selectedCounter() const;
    std::optional<ShapeAnnotation> selectedShape() const;
    // Each selects its annotation alone and adopts its style; nothing
    // deselects everything and keeps every style.
    void selectArrow(const std::optional<Arrow>& arrow);
    void selectText(const std::optional<TextAnnotation>& text);
    void selectMarkup(const std::optional<MarkupAnnotation>& markup);
    void selectCounter(const std::optional<CounterAnnotation>& counter);
    void selectShape(const std::optional<ShapeAnnotation>& shape);
    // Ends the gesture, selects the select tool and nothing else, onChange.
    void returnToSelectTool();
    // With the select tool and nothing to cancel: onEscape. Otherwise cancels
    // the gesture, returns to the select tool, deselects, onChange.
    void handleEscape();
    void dropStaleSelection();
    // The text under an image point when nothing but a spotlight lies above it.
    std::optional<TextAnnotation> annotationAt(QPointF imagePoint) const;
    // In image pixels: the crop selection made integral, else what is
    // selected or being made.
    std::optional<QRectF> selectionBounds() const;

    // Geometry.
    QRectF imageRect() const;
    // A canvas point as an image point, clamped into the image; (0, 0)
    // without a document.
    QPointF imagePoint(QPointF viewPoint) const;
    std::optional<TextResizeHandle> textResizeHandle(QPointF imagePoint) const;
    std::optional<TextResizeHandle> markupResizeHandle(QPointF imagePoint) const;
    std::optional<TextResizeHandle> counterResizeHandle(QPointF imagePoint) const;
    std::optional<TextResizeHandle> shapeResizeHandle(QPointF imagePoint) const;
    QCursor cursorAt(QPointF viewPoint) const;
    // Device pixels per canvas point of the canvas's window; 1 without one.
    double backingScale() const;
    // What paints keep to draw the next one quickly.
    const CanvasRenderer& renderer() const { return m_renderer; }
    // Drops what paints kept; the next paint draws all of the canvas.
    void releaseRenders() { m_renderer = CanvasRenderer(); }
    // The part of the canvas on screen.
    QRect visibleRect() const;

    // Interaction, in image points. A press ends an open inline edit first
    // (true when that used the press up), then starts at most one drag;
    // updates only change previews; the release commits them as one named
    // edit. A handle or end point pressed and released without movement
    // commits nothing.
    bool finishTextEditing(QPointF imagePoint);
    void beginDrag(QPointF imagePoint);
    void updateDrag(bool shift, QPointF imagePoint);
    void endDrag(bool shift, QPointF imagePoint);
    // Drops the gesture without touching the document, onChange.
    void cancelInteraction();

    // Commands on the selection. A style command sets the style new
    // annotations of its kind take and restyles the selected one as one
    // named edit; during a drag none of them does anything.
    void styleSelectedArrow(std::optional<ArrowColour> colour, std::optional<double> width);
    void styleSelectedText(std::optional<ArrowColour> colour, std::optional<double> fontSize);
    // The width is a freehand stroke's only.
    void styleSelectedMarkup(std::optional<ArrowColour> colour, std::optional<double> width);
    void styleSelectedCounter(std::optional<ArrowColour> colour, std::optional<double> diameter);
    struct ShapeStyleChange {
        std::optional<ArrowColour> colour;
        std::optional<double> width;
        std::optional<bool> filled;
        std::optional<double> opacity;
        std::optional<double> cornerRadius;
        std::optional<bool> border;
    };
    void styleSelectedShape(const ShapeStyleChange& change);
    // Shape, counter, markup, then text (by id, not the inline-edited one),
    // else the arrow.
    void deleteSelection();
    void deleteSelectedArrow();
    // True when the crop selection became the document's crop.
    bool applyCrop();

    // Every beep of the canvas and of its inline text editor; the system's
    // unless replaced.
    std::function<void()> beep;

    // Clears the crop selection, the pending items, the interaction point and
    // the drag, and repaints. Keeps the tool, the selection and editingText.
    void resetInteraction();
    // Chooses the cursor and moves the colour preview for where the pointer
    // is now, without waiting for it to move; only while the window is active.
    void refreshPointerFeedback();
    std::optional<ShapeAnnotation::Kind> shapeKindForTool() const { return m_tool.shapeKind(); }
    // What the drawing shows, in stacking order.
    QList<Annotation> displayedAnnotations() const;

    std::function<void()> onWillReplaceDocument;
    std::function<void()> onDidReplaceDocument;
    std::function<void(Tool)> onToolChange;
    std::function<void()> onChange;
    // Taken (cleared) and called at the end of the first paint with a document.
    std::function<void()> onFirstDraw;
    std::function<void()> onInput;
    std::function<void()> onEscape;
    std::function<void(QPointF imagePoint)> onSample;
    std::function<void()> onMeasure;
    std::function<void()> onCrop;
    std::function<void()> onFinishTextEditing;
    std::function<void(const TextAnnotation& text, bool isNew)> onEditText;

    // Colour sampling plugs its preview chip in here: it is told where the
    // pointer is (nothing hides the chip), keeps colourPreviewPoint, and
    // draws the chip last, in canvas points, while the window is active and
    // the sample tool is chosen.
    std::function<void(std::optional<QPointF> viewPoint)> updateColourPreview;
    std::function<void(QPainter& painter)> drawColourChip;
    std::optional<QPointF> colourPreviewPoint;
    QCursor eyedropperCursor{Qt::CrossCursor};

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // changed, when given, is all the new value changes on screen besides
    // the feedback; else everything the old and new values show.
    template <typename T>
    void setPending(std::optional<T> CanvasItems::*item, std::optional<T> value,
                    const std::optional<QRegion>& changed = std::nullopt);
    // Selects item alone through its kind's field and adopts its style.
    template <typename T>
    void selectOnly(std::optional<QUuid> CanvasSelection::*field, const std::optional<T>& item);
    void selectionChanged();
    void press(QPointF viewPoint, int clickCount);
    void startWithTool(QPointF p);
    void startSelecting(QPointF p);
    void startText(QPointF p);
    void selectGrabbed(const CanvasDrag::Any& grabbed);
    void showPreview(DragUpdate::Preview preview);
    void selectAdded(const Annotation& added);
    void chooseTool(Tool tool);
    // Moves the crop selection or the selected annotation; false when
    // neither applies.
    bool nudge(QPointF delta);
    // Re-applies an active drag with the Shift state a modifier key left.
    bool modifierChanged(bool shift);
    void changed();
    QRegion storedRegion(const std::optional<QUuid>& id) const;
    void updatePointer(QPointF viewPoint);
    void watchWindow();
    bool isWindowActive() const;
    CanvasFrame frame() const;
    CanvasItems feedbackTargets() const;
    QRegion feedbackRegion() const;
    QRegion regionShowing(const std::optional<QUuid>& id) const;
    QRegion cropOutlineRegion() const;

    std::shared_ptr<CaptureDocument> m_document;
    Tool m_tool = Tool::select;
    double m_zoom = 1;
    std::optional<QRectF> m_selection;
    CanvasItems m_pending;
    CanvasSelection m_selected;
    std::optional<TextAnnotation> m_editingText;
    // Where the drag started, and whether any update has left that point.
    QPointF m_pressPoint;
    bool m_dragMoved = false;
    QPointer<QWidget> m_watchedWindow;
    CanvasRenderer m_renderer;
};
