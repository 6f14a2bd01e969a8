/*
 * Builds each paint from two kept layers and a live pass. updateImageLayer fills m_imageLayer with
 * the scaled image, updateBaseLayer adds dimming, background and unchanging annotations to a copy
 * of it, and drawAnnotations puts the rest straight on the painter. Each layer is redrawn when its
 * key differs; the image layer has to come first, since its pixels and key go into the base layer.
 * A reduction that is wanted but not at hand waits in m_missing until takeReduction answers it.
 */
#include "canvas/CanvasRenderer.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/PaintBounds.h"
#include "document/CaptureDocument.h"
#include "document/Geometry.h"

#include <QColorSpace>
#include <QPainter>
#include <QRegion>

#include <cstring>

namespace {

// Antialiased edges reach a little past the geometry.
constexpr double edgeSlack = 2;

// Grows outward to whole device pixels: at scale 1.5, x 1 with width 3 spans 1.5 to 6 and becomes
// 1 to 6.
QRect toDevice(const QRect& rect, double backingScale) {
    return QRectF(QPointF(rect.topLeft()) * backingScale, QSizeF(rect.size()) * backingScale).toAlignedRect();
}

// Sets painter up to draw in image pixels.
void useImageSpace(QPainter& painter, const QRectF& imageRect, double zoom) {
    // The clip is set before the transform because imageRect is in canvas points. Callers save and
    // restore the painter around this.
    painter.setClipRect(imageRect, Qt::IntersectClip);
    painter.translate(imageRect.topLeft());
    painter.scale(zoom, zoom);
}

void dim(QPainter& painter, const CanvasFrame& frame, const ShapeAnnotation& spotlight) {
    painter.save();
    useImageSpace(painter, frame.imageRect, frame.zoom);
    spotlight.drawSpotlightDimming(painter, QRectF(QPointF(), frame.document->pixelSize()));
    painter.restore();
}

// The pointer leads into frame.displayed and lasts no longer than it. std::get throws if the index
// names anything but a shape.
const ShapeAnnotation* spotlightOf(const CanvasFrame& frame) {
    const auto index = frame.displayed.spotlightIndex();
    return index ? &std::get<ShapeAnnotation>(frame.displayed.list[*index].payload) : nullptr;
}

} // namespace

void CanvasRenderer::paint(QPainter& painter, const QRect& exposed, const CanvasFrame& frame) {
    painter.fillRect(exposed, frame.background);
    if (!frame.document) return;
    const QRect imageArea = frame.imageRect.toAlignedRect();
    const QRect area = exposed & imageArea;
    if (area.isEmpty()) return;
    // A paint within the visible part keeps layers for the whole of that part, so later small
    // repaints find the same key. A paint that reaches beyond it keeps just its own area.
    const QRect cached = frame.visibleRect.contains(area) ? frame.visibleRect & imageArea : area;

    const auto spotlightIndex = frame.displayed.spotlightIndex();
    const bool spotlightChanging = spotlightIndex && *spotlightIndex >= frame.displayed.firstPending;
    // With five entries and firstPending 3, entries 0 to 2 come from the base layer and 3 and 4
    // are drawn live. If the spotlight is entry 3, the base layer is not used and all five are
    // drawn live over the dimmed copy.
    const qsizetype stored = spotlightChanging ? 0 : frame.displayed.firstPending;
    updateImageLayer(frame, cached);
    const QRect source = toDevice(area.translated(-cached.topLeft()), frame.backingScale);
    if (spotlightChanging) {
        // The dimming moves with the gesture: dim a copy of the painted part.
        QImage part = m_imageLayer.copy(source);
        part.setDevicePixelRatio(frame.backingScale);
        QPainter partPainter(&part);
        partPainter.translate(-area.topLeft());
        dim(partPainter, frame, *spotlightOf(frame));
        partPainter.end();
        painter.drawImage(QRectF(area), part);
    } else {
        updateBaseLayer(frame, cached, stored);
        painter.save();
        // The base layer already includes the background, so it replaces what is there. The dimmed
        // copy above has none and is blended over the fill instead.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(area), m_baseLayer, QRectF(source));
        painter.restore();
    }

    painter.save();
    painter.setClipRect(area);
    drawAnnotations(painter, frame, stored, frame.displayed.list.size(), area);
    useImageSpace(painter, frame.imageRect, frame.zoom);
    if (frame.cropSelection) drawCropOutline(painter, *frame.cropSelection, frame.zoom, frame.accent);
    drawFeedback(painter, frame.feedback, frame.zoom, frame.accent);
    painter.restore();
}

qsizetype CanvasRenderer::keptBytes() const {
    return m_scaled.sizeInBytes() + m_imageLayer.sizeInBytes() + m_baseLayer.sizeInBytes();
}

bool CanvasRenderer::takeReduction(const ImageReduction::Key& key, const QImage& reduced) {
    if (reduced.isNull() || !m_missing || m_missing->key() != key) return false;
    m_scaled = reduced;
    m_scaledKey = key;
    // The next paint finds m_scaledKey matching, so standIn turns false, the layer key changes and
    // the sharp pixels are replaced.
    m_missing.reset();
    return true;
}

void CanvasRenderer::updateImageLayer(const CanvasFrame& frame, const QRect& area) {
    const QImage& image = frame.document->image();
    const ImageReduction reduction{image, frame.zoom * frame.backingScale};
    // Zoom 0.25 at backing scale 2 gives 0.5 and reduces; zoom 0.5 at that scale gives 1 and does
    // not.
    const bool reduces = smoothScaling(frame.zoom, frame.backingScale);
    const bool standIn = reduces && m_scaledKey != reduction.key();
    // Set before the early return below, so a zoom that needs no reduction also withdraws an
    // earlier request.
    m_missing = standIn ? std::optional(reduction) : std::nullopt;
    const LayerKey key{image.cacheKey(), frame.zoom, frame.backingScale, frame.imageRect, area, standIn};
    if (!m_imageLayer.isNull() && m_imageLayerKey == key) return;

    const QRect device = toDevice(area, frame.backingScale);
    if (m_imageLayer.size() != device.size()) m_imageLayer = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
    m_imageLayer.setDevicePixelRatio(frame.backingScale);
    // A reused layer still holds the last drawing and a new QImage holds undefined pixels. What
    // lies outside the image has to be transparent for the dimming and background steps in
    // updateBaseLayer.
    m_imageLayer.fill(Qt::transparent);
    QPainter painter(&m_imageLayer);
    painter.translate(-area.topLeft());
    painter.setClipRect(frame.imageRect);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (reduces && !standIn) {
        // Reduced once per zoom with area averaging, then copied pixel for
        // pixel: the image's corner lies on a device pixel.
        QImage scaled = m_scaled;
        scaled.setDevicePixelRatio(frame.backingScale);
        painter.drawImage(frame.imageRect.topLeft(), scaled);
    } else {
        // Without smoothing the painter enlarges (or, until the reduction
        // comes, reduces) by picking pixels, and only over the clipped area.
        painter.drawImage(frame.imageRect, image);
    }
    m_imageLayerKey = key;
    m_baseKey.reset();
}

void CanvasRenderer::updateBaseLayer(const CanvasFrame& frame, const QRect& area, qsizetype stored) {
    // Whatever the layer's drawing depends on belongs in this key; a value left out would let an
    // outdated layer be shown.
    const BaseKey key{m_imageLayerKey, frame.document->id(), frame.document->revision(),
                      stored,          frame.hiddenID,       frame.background.rgba()};
    if (m_baseKey == key) return;

    // Into the last layer's pixels when it has the size: a new image's first
    // touch of each page costs more than the copy on the virtual machines this
    // runs on, and every capture opens the editor at the same size.
    if (m_baseLayer.size() == m_imageLayer.size() && m_baseLayer.format() == m_imageLayer.format() &&
        m_baseLayer.bytesPerLine() == m_imageLayer.bytesPerLine() && m_baseLayer.isDetached()) {
        // Equal size, format and line length make the byte counts match, and a detached image lets
        // bits() write in place without copying first.
        std::memcpy(m_baseLayer.bits(), m_imageLayer.constBits(), size_t(m_imageLayer.sizeInBytes()));
        // memcpy carries only pixels, so the ratio and colour space are set separately.
        m_baseLayer.setDevicePixelRatio(m_imageLayer.devicePixelRatio());
        m_baseLayer.setColorSpace(m_imageLayer.colorSpace());
    } else {
        m_baseLayer = m_imageLayer.copy();
    }
    QPainter painter(&m_baseLayer);
    painter.translate(-area.topLeft());
    // The image and its dimming share this layer, so the dimming (drawn
    // source-atop) darkens only the image's own pixels; the background goes
    // beneath both afterwards.
    if (const ShapeAnnotation* spotlight = spotlightOf(frame)) dim(painter, frame, *spotlight);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(area, frame.background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawAnnotations(painter, frame, 0, stored, area);
    painter.end();
    m_baseKey = key;
}

void CanvasRenderer::drawAnnotations(QPainter& painter, const CanvasFrame& frame, qsizetype from, qsizetype to,
                                     const QRect& area) {
    painter.save();
    useImageSpace(painter, frame.imageRect, frame.zoom);
    // The painted area in image pixels: a left edge at 124, with the image at 24 and zoom 2,
    // becomes 50.
    const QRectF imageArea((QPointF(area.topLeft()) - frame.imageRect.topLeft()) / frame.zoom,
                           QSizeF(area.size()) / frame.zoom);
    for (qsizetype i = from; i < to; ++i) {
        const Annotation& annotation = frame.displayed.list[i];
        // Entries a gesture is changing get their bounds worked out anew, not kept under the
        // document's revision.
        if (!viewBounds(frame, annotation, !frame.displayed.pendingIndices.contains(i)).intersects(area)) continue;
        // A long freehand stroke is stroked only where it reaches the area.
        if (const auto* markup = std::get_if<MarkupAnnotation>(&annotation.payload))
            markup->draw(painter, imageArea);
        else
            annotation.draw(painter);
    }
    painter.restore();
}

QRectF CanvasRenderer::viewBounds(const CanvasFrame& frame, const Annotation& annotation, bool stored) {
    QRectF bounds;
    if (stored) {
        const std::pair key(frame.document->id(), frame.document->revision());
        // A new document or revision empties the whole table, so bounds from before an edit are
        // not used after it.
        if (m_boundsKey != key) {
            m_bounds.clear();
            m_boundsKey = key;
        }
        const QUuid id = annotation.id();
        const auto known = m_bounds.constFind(id);
        bounds = known != m_bounds.cend() ? *known : *m_bounds.insert(id, paintBounds(annotation));
    } else {
        bounds = paintBounds(annotation);
    }
    // Bounds that are not finite cannot be tested against the area; the whole image stands in, so
    // the annotation is still drawn.
    if (!isFinite(bounds)) return frame.imageRect;
    // The slack is added after the conversion, so it stays 2 canvas points at any zoom.
    return CanvasGeometry::toView(bounds, frame.imageRect, frame.zoom)
        .adjusted(-edgeSlack, -edgeSlack, edgeSlack, edgeSlack);
}
