#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasItems.h"
#include "canvas/CanvasRenderer.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTool.h"
#include "canvas/DragUpdate.h"
#include "canvas/SmoothScaler.h"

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
    // What a gesture is making or changing, not yet in the document. Setting
    // an item of kind T repaints only what changed on screen.
    const CanvasItems& pending() const { return m_pending; }
    template <typename T>
    void setPending(std::optional<T> item);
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
    template <typename T>
    std::optional<T> selected() const {
        return m_selected.find<T>(m_document.get(), m_editingText);
    }
    // Selects item alone and adopts its style; nothing deselects everything
    // and keeps every style.
    template <typename T>
    void select(const std::optional<T>& item) {
        m_selected = {};
        if (item) {
            m_selected.*CanvasSelection::field<T>() = item->id;
            style.adopt(*item);
        }
        update();
        refreshPointerFeedback();
    }
    void dropStaleSelection();

    // Geometry.
    QRectF imageRect() const;
    // A canvas point as an image point, clamped into the image; (0, 0)
    // without a document.
    QPointF imagePoint(QPointF viewPoint) const;
    // The handle of the selected item under an image point that the tool
    // grabs.
    std::optional<TextResizeHandle> resizeHandleAt(QPointF imagePoint) const;
    QCursor cursorAt(QPointF viewPoint) const;
    // Device pixels per canvas point of the canvas's window; 1 without one.
    double backingScale() const;
    // What paints keep to draw the next one quickly. An image reduced on the
    // device is drawn with sharp pixels until its reduction, made off the
    // main thread, comes; then the image's area is drawn again.
    const CanvasRenderer& renderer() const { return m_renderer; }
    // Drops what paints kept; the next paint draws all of the canvas.
    void releaseRenders() { m_renderer = CanvasRenderer(); }
    // The part of the canvas on screen.
    QRect visibleRect() const;

    // Interaction, in image points. A press ends an open inline edit first
    // (true when that used the press up), then the tool's handler starts at
    // most one drag; updates only change previews; the release commits them
    // as one named edit. A handle or end point pressed and released without
    // movement commits nothing.
    bool finishTextEditing(QPointF imagePoint);
    // clickCount is 2 for the second press of a double click.
    void beginDrag(QPointF imagePoint, int clickCount = 1);
    void updateDrag(bool shift, QPointF imagePoint);
    void endDrag(bool shift, QPointF imagePoint);

    // Every beep of the canvas and of its inline text editor; the system's
    // unless replaced.
    std::function<void()> beep;

    // Clears the crop selection, the pending items, the interaction point and
    // the drag, and repaints. Keeps the tool, the selection and editingText.
    void resetInteraction();
    // Chooses the cursor and moves the colour preview for where the pointer
    // is now, without waiting for it to move; only while the window is active.
    void refreshPointerFeedback();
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
    // Pointer, key release and crossing events go to the input routing
    // (CanvasInteraction.cpp); key presses too, after QWidget's focus keys.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void watchWindow();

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
    // Makes the reductions the renderer misses; last, so that it goes, and
    // waits for its work, before what its answer would use.
    SmoothScaler m_scaler;
};
