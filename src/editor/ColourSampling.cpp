/*
 * Keeps a rendered image of the canvas's document and reads the colour under the pointer from it.
 * Pointer moves arrive through a canvas hook at updatePreview, which settles the point and colour
 * that drawChip later paints. The image is tied to the document's id and revision, so any change
 * of either makes it stale. A worker renders the replacement, which storeSampleImage accepts or
 * refuses back on this side.
 */
#include "editor/ColourSampling.h"

#include "base/OnWorker.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "document/RenderSnapshot.h"
#include "editor/ColourPreview.h"

#include <QPainter>

// The canvas is also the QObject parent and deletes this object; both hooks capture this and must
// not be called after that.
ColourSampling::ColourSampling(CanvasView* canvas) : QObject(canvas), m_canvas(canvas) {
    canvas->updateColourPreview = [this](std::optional<QPointF> viewPoint) { updatePreview(viewPoint); };
    canvas->drawColourChip = [this](QPainter& painter) { drawChip(painter); };
}

std::optional<ColourSampleKey> ColourSampling::canvasKey() const {
    const auto& document = m_canvas->document();
    if (!document) return std::nullopt;
    return ColourSampleKey{document->id(), document->revision()};
}

QImage ColourSampling::currentSampleImage() const { return m_key == canvasKey() ? m_image : QImage(); }

// The first test matters: without a document both keys are empty and would compare equal, which
// would pass for a failed render.
bool ColourSampling::isUnavailable() const { return m_key && m_key == canvasKey() && m_image.isNull(); }

void ColourSampling::clear() {
    m_image = {};
    m_key.reset();
}

void ColourSampling::ensureSampleImage() {
    const auto key = canvasKey();
    if (m_canvas->tool() != CanvasTool::sample || !key) {
        m_image = {};
        m_key.reset();
        return;
    }
    // This also holds after a failed render, so a failure is not retried until the key changes or
    // the cache is cleared.
    if (m_key == key) return;
    m_image = {};
    // The running render is left to finish; a newer state has to wait for a later call.
    if (m_rendering) return;
    m_rendering = true;
    render(this, m_canvas->document()->renderSnapshot(), *key);
}

// Snapshot and key are taken by value because the coroutine outlives the call that started it, and
// the document may change meanwhile.
QCoro::Task<> ColourSampling::render(ColourSampling* self, RenderSnapshot snapshot, ColourSampleKey key) {
    QImage image;
    try {
        image = co_await onWorker(self, [snapshot] { return snapshot.render(); });
    } catch (const std::exception&) {
        // A failed render is remembered as such for this document state.
    }
    if (!self->m_canvas) co_return;
    // Cleared before the pointer refresh, as ensureSampleImage starts nothing while the flag is
    // set.
    self->m_rendering = false;
    self->storeSampleImage(image, key);
    self->m_canvas->refreshPointerFeedback();
    if (self->onRenderEnd) self->onRenderEnd();
}

void ColourSampling::storeSampleImage(const QImage& image, const ColourSampleKey& key) {
    // The tool or document may have changed during the render; a refused result leaves the cache
    // untouched.
    if (m_canvas->tool() != CanvasTool::sample || canvasKey() != key) return;
    m_key = key;
    m_image = image;
}

void ColourSampling::updatePreview(std::optional<QPointF> viewPoint) {
    CanvasView& canvas = *m_canvas;
    const QRectF visible = visibleRect();
    std::optional<QRectF> oldChip;
    // Worked out before the point is replaced, so that the area the chip leaves can be repainted.
    if (canvas.colourPreviewPoint) oldChip = ColourPreview::chipRect(*canvas.colourPreviewPoint, visible);
    ensureSampleImage();

    const QRectF image = canvas.imageRect();
    if (viewPoint &&
        (canvas.tool() != CanvasTool::sample || !image.contains(*viewPoint) || !visible.contains(*viewPoint)))
        viewPoint.reset();
    canvas.colourPreviewPoint = viewPoint;
    m_previewColour.reset();
    const QImage sampled = currentSampleImage();
    if (viewPoint && !sampled.isNull()) {
        // At zoom 2, a pointer 50 points right of the image's left edge samples at x = 25.
        const QPointF imagePoint = (*viewPoint - image.topLeft()) / canvas.zoom();
        try {
            m_previewColour = SampledColour::samplePixel(imagePoint, sampled);
        } catch (const std::exception&) {
            // The chip then shows no colour.
        }
    }
    if (canvas.tool() == CanvasTool::sample && m_cursorScale != canvas.backingScale()) {
        m_cursorScale = canvas.backingScale();
        canvas.eyedropperCursor = ColourPreview::eyedropperCursor(m_cursorScale);
    }
    // The margin of 2 covers the border, whose pen reaches half its width outside the chip, and
    // its smoothed edge.
    if (oldChip) canvas.update(oldChip->adjusted(-2, -2, 2, 2).toAlignedRect());
    if (viewPoint) canvas.update(ColourPreview::chipRect(*viewPoint, visible).adjusted(-2, -2, 2, 2).toAlignedRect());
}

void ColourSampling::drawChip(QPainter& painter) const {
    if (!m_canvas->colourPreviewPoint) return;
    ColourPreview::drawChip(painter, ColourPreview::chipRect(*m_canvas->colourPreviewPoint, visibleRect()),
                            m_previewColour, isUnavailable());
}

QRectF ColourSampling::visibleRect() const {
    // A canvas on no screen (the checks') counts as wholly visible.
    return m_canvas->isVisible() ? QRectF(m_canvas->visibleRect()) : QRectF(m_canvas->rect());
}
