#pragma once

#include "document/Annotation.h"
#include "document/CaptureFileFormat.h"

#include <QByteArray>
#include <QImage>
#include <QList>

// An image and its annotations at one moment, for rendering and encoding.
// Immutable and self-contained, so it may be encoded on a worker thread while
// the document goes on changing.
class RenderSnapshot {
public:
    RenderSnapshot(QImage image, QList<Annotation> annotations);
    // The image with the arrows as its annotations, in order.
    static RenderSnapshot withArrows(QImage image, const QList<Arrow>& arrows);

    const QImage& image() const { return m_image; }
    const QList<Annotation>& annotations() const { return m_annotations; }

    // The image with its annotations drawn in (spotlight dimming first), in
    // the image's own colour space, or sRGB when it has none; the image
    // itself when there is nothing to draw. Throws LabError.
    QImage render() const;
    // Lossless PNG of the rendered image. Throws LabError.
    QByteArray pngData() const;
    // PNG, or JPEG at quality 90 flattened onto white in sRGB. Throws LabError.
    QByteArray encodedData(CaptureFileFormat format) const;

private:
    QByteArray jpegData() const;

    QImage m_image;
    QList<Annotation> m_annotations;
};
