#pragma once

#include "smartcapture/CropCandidate.h"
#include "smartcapture/CropSelection.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// The frozen window image of Smart Capture, scaled to fit (also enlarged),
// with the user's exact drag (orange, dashed) and what a confirmation would
// capture (blue) drawn over it. Mouse and keys change selection; the
// proposals themselves are never drawn. Knows nothing of its owner: it
// reports through its three callbacks. Main thread only.
class CropCanvas : public QWidget {
    Q_OBJECT

public:
    explicit CropCanvas(QWidget* parent = nullptr);

    // Shows image (in pixels) with its proposals; the selection starts over
    // with the whole image as its bounds.
    void setImage(QImage image, QList<CropCandidate> candidates);
    const QImage& image() const { return m_image; }
    const QList<CropCandidate>& candidates() const { return m_candidates; }
    // Replaces the proposals of the image shown as more arrive: the next drag
    // or click ranks them, while the selection stays as it is.
    void setCandidates(QList<CropCandidate> candidates) { m_candidates = std::move(candidates); }

    // The exact drag, the selected rectangle and the ranked choices; the
    // owner may change it directly and then calls update().
    CropSelection selection;

    // After every change of selection and after a new image.
    std::function<void()> changed;
    // Return and keypad Enter.
    std::function<void()> copyAction;
    // Escape; without one, Escape clears the selection.
    std::function<void()> cancelAction;

    // Where the image is drawn, in view points.
    QRectF imageRect() const;
    // The image pixel under a view point, clamped to the image; nothing
    // outside the image unless a drag is in progress, and nothing while the
    // view has no size.
    std::optional<QPointF> imagePoint(QPointF viewPoint) const;
    // A rectangle of image pixels in view points.
    QRectF viewRect(const CropRect& rect) const;
    bool dragging() const { return m_anchor.has_value(); }

    // The bodies of the mouse handlers, at a point of the view.
    void beginDrag(QPointF viewPoint);
    void continueDrag(QPointF viewPoint);
    void endDrag(QPointF viewPoint);
    // The body of the key handler: false for keys the canvas does not take.
    bool handleKey(const QKeyEvent& event);

    static QImage placeholderImage();
    static CropSelection emptySelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab cycles suggestions instead of moving the focus.
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<CropRect> dragRect(QPointF viewPoint) const;
    void changedSelection();
    void updateCursor(QPointF viewPoint);
    // The image at the size it is drawn in device pixels, made once per size:
    // a drag repaints without scaling the image again.
    const QPixmap& scaledImage(const QRectF& target);

    QImage m_image;
    QList<CropCandidate> m_candidates;
    // Image pixels; set from a press on the image until the release.
    std::optional<QPointF> m_anchor;
    QPixmap m_scaled;
};
