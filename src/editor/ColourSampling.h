#pragma once

#include "document/RenderSnapshot.h"
#include "editor/SampledColour.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class CanvasView;
class QPainter;

// The colour tool's preview on one canvas: the rendered document image it
// samples (rendered off the main thread once per document state, one render
// in flight at a time), the chip that follows the pointer and the eyedropper
// cursor. Plugs itself into the canvas's preview hooks. Main thread only.
class ColourSampling : public QObject {
public:
    explicit ColourSampling(CanvasView* canvas);

    // The canvas document's identity and revision; nothing without one.
    std::optional<ColourSampleKey> canvasKey() const;
    // The cached render when it belongs to the canvas's document state; a
    // null image otherwise.
    QImage currentSampleImage() const;
    // Empties the cache for another tool or no document; otherwise starts a
    // render when the cache is stale and none is in flight.
    void ensureSampleImage();
    // A finished render: kept only while the colour tool is chosen and key is
    // still the canvas's. A null image records that rendering failed.
    void storeSampleImage(const QImage& image, const ColourSampleKey& key);
    bool isRendering() const { return m_rendering; }
    // The stored render, whatever state it belongs to; clear() empties it.
    const QImage& sampleImage() const { return m_image; }
    void clear();
    // Rendering failed for the canvas's current document state.
    bool isUnavailable() const;
    const std::optional<SampledColour>& previewColour() const { return m_previewColour; }

    // The pointer moved to viewPoint (canvas points), or the preview hides.
    void updatePreview(std::optional<QPointF> viewPoint);

    // After each render is stored or refused.
    std::function<void()> onRenderEnd;

private:
    static QCoro::Task<> render(ColourSampling* self, RenderSnapshot snapshot, ColourSampleKey key);
    void drawChip(QPainter& painter) const;
    QRectF visibleRect() const;

    QPointer<CanvasView> m_canvas;
    QImage m_image;
    std::optional<ColourSampleKey> m_key;
    bool m_rendering = false;
    std::optional<SampledColour> m_previewColour;
    double m_cursorScale = 0;
};
