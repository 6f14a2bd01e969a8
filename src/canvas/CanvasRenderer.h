#pragma once

#include "canvas/DisplayedAnnotations.h"
#include "canvas/SelectionFeedback.h"
#include "canvas/SmoothScaler.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QUuid>

#include <optional>

class CaptureDocument;
class QPainter;

// Everything one paint of the canvas shows, gathered by the view.
struct CanvasFrame {
    const CaptureDocument* document = nullptr;
    QRectF imageRect;
    double zoom = 1;
    double backingScale = 1;
    DisplayedAnnotations displayed;
    std::optional<QRectF> cropSelection;
    QList<FeedbackMark> feedback;
    QColor background;
    QColor accent;
    // The part of the canvas on screen, in canvas points: what is worth
    // keeping between paints.
    QRect visibleRect;
    // Identifies the annotations left out of the display (the inline-edited
    // text), since they change what the stored entries are.
    std::optional<QUuid> hiddenID;
};

// Paints the canvas: the window background, the image dimmed by the
// spotlight (only where the image has pixels), the annotations, the crop
// outline and the selection feedback, in that order, all but the background
// clipped to the image.
//
// What a gesture does not change is kept between paints: the image scaled to
// the zoom, and that image with the dimming and the annotations below the
// first one a gesture is changing. A paint then copies that and draws only
// the changing annotations and those above them, skipping any that lie
// outside the painted area.
//
// An image reduced on the device is drawn from its reduction with area
// averaging, which the renderer does not make itself: until it is given one
// (takeReduction), it draws the image with sharp pixels and names the
// reduction it misses.
class CanvasRenderer {
public:
    void paint(QPainter& painter, const QRect& exposed, const CanvasFrame& frame);
    // Bytes of the images kept between paints.
    qsizetype keptBytes() const;
    // The reduction the last paint of the image drew sharp pixels in place
    // of, until it is taken.
    const std::optional<ImageReduction>& missingReduction() const { return m_missing; }
    // Keeps reduced, made for key, when it is the reduction missing; says
    // whether it did. A late one, for an image or zoom shown before, is
    // dropped.
    bool takeReduction(const ImageReduction::Key& key, const QImage& reduced);

    // Whether the image is drawn smoothly (reduced on the device) rather than
    // as sharp pixels.
    static bool smoothScaling(double zoom, double backingScale) { return zoom * backingScale < 1; }

private:
    struct LayerKey {
        qint64 image = 0;
        double zoom = 0;
        double backingScale = 0;
        QRectF imageRect;
        QRect area;
        // Drawn with sharp pixels while the reduction is missing.
        bool standIn = false;
        bool operator==(const LayerKey&) const = default;
    };
    struct BaseKey {
        LayerKey layer;
        QUuid document;
        quint64 revision = 0;
        qsizetype stored = 0;
        std::optional<QUuid> hiddenID;
        QRgb background = 0;
        bool operator==(const BaseKey&) const = default;
    };

    void updateImageLayer(const CanvasFrame& frame, const QRect& area);
    void updateBaseLayer(const CanvasFrame& frame, const QRect& area, qsizetype stored);
    void drawAnnotations(QPainter& painter, const CanvasFrame& frame, qsizetype from, qsizetype to, const QRect& area);
    QRectF viewBounds(const CanvasFrame& frame, const Annotation& annotation, bool stored);

    QImage m_scaled;
    ImageReduction::Key m_scaledKey{0, 0};
    std::optional<ImageReduction> m_missing;
    QImage m_imageLayer;
    LayerKey m_imageLayerKey;
    QImage m_baseLayer;
    std::optional<BaseKey> m_baseKey;
    // Paint bounds of stored annotations, for the document revision named.
    QHash<QUuid, QRectF> m_bounds;
    std::pair<QUuid, quint64> m_boundsKey;
};
