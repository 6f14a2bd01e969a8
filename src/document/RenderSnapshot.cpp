/*
 * Draws annotations over an image and encodes the result. Both encoders check the source image
 * against the pixel budget, then render, then go straight to PNG or, for JPEG, by way of an opaque
 * white canvas in sRGB. A failure to allocate, paint or write here is thrown as LabError, so no
 * partial bytes are returned. The members are only read; each call works on its own canvas.
 */
#include "document/RenderSnapshot.h"

#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "document/PngEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

namespace {

void validateBudget(const QImage& image) { ImageBudget::validate(image.width(), image.height()); }

// Qt writes the image's dots per inch (the screen's, by default) into the
// JFIF header, so the bytes would differ between machines. Exported data
// carries pixels only: density unit 0 with a density of 1 by 1 says "square
// pixels, no resolution".
void clearResolution(QByteArray& jpeg) {
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end.
    static const QByteArray jfifHeader("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
    if (!jpeg.startsWith(jfifHeader)) throw LabError(QStringLiteral("JPEG encoding failed."));
    static const char noResolution[] = {0, 0, 1, 0, 1};
    // Two version bytes follow the 11 of the header, so the density unit is at 13, with the
    // two-byte densities after it. Five bytes replace five, which keeps the segment's declared
    // length true.
    jpeg.replace(13, sizeof noResolution, noResolution, sizeof noResolution);
}

} // namespace

RenderSnapshot::RenderSnapshot(QImage image, QList<Annotation> annotations)
    : m_image(std::move(image)), m_annotations(std::move(annotations)) {}

RenderSnapshot RenderSnapshot::withArrows(QImage image, const QList<Arrow>& arrows) {
    QList<Annotation> annotations;
    annotations.reserve(arrows.size());
    for (const Arrow& arrow : arrows)
        annotations.append(Annotation{arrow});
    return RenderSnapshot(std::move(image), std::move(annotations));
}

QImage RenderSnapshot::render() const {
    // The result then has whatever pixel format and colour space the source has, not those of the
    // canvas below.
    if (m_annotations.isEmpty()) return m_image;
    QImage canvas(m_image.size(), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) throw LabError(QStringLiteral("Cannot allocate export image."));
    canvas.setColorSpace(m_image.colorSpace().isValid() ? m_image.colorSpace() : QColorSpace(QColorSpace::SRgb));
    canvas.fill(Qt::transparent);

    QPainter painter;
    if (!painter.begin(&canvas)) throw LabError(QStringLiteral("Cannot render image."));
    // Source copies the pixels with their alpha instead of blending them; the annotations need
    // SourceOver again to blend with the image.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF whole(0, 0, canvas.width(), canvas.height());
    // The dimming goes first so that no annotation, not even one below the
    // spotlight, is ever dimmed.
    for (const Annotation& annotation : m_annotations) {
        if (const auto* shape = std::get_if<ShapeAnnotation>(&annotation.payload)) {
            shape->drawSpotlightDimming(painter, whole);
        }
    }
    for (const Annotation& annotation : m_annotations)
        annotation.draw(painter);
    if (!painter.end()) throw LabError(QStringLiteral("Cannot render image."));
    return canvas;
}

QByteArray RenderSnapshot::pngData() const {
    // Checked before rendering, so that an image over the budget does not first cost a canvas of
    // its size.
    validateBudget(m_image);
    return PngEncoder::encode(render());
}

QByteArray RenderSnapshot::encodedData(CaptureFileFormat format) const {
    return format == CaptureFileFormat::jpeg ? jpegData() : pngData();
}

QByteArray RenderSnapshot::jpegData() const {
    validateBudget(m_image);
    QImage rendered = render();
    const QColorSpace srgb(QColorSpace::SRgb);
    // The flat image below carries no colour space, so its values must already be sRGB. An image
    // without a valid space, which render() returns only when there are no annotations, is taken
    // as it is.
    if (rendered.colorSpace().isValid() && rendered.colorSpace() != srgb) rendered.convertToColorSpace(srgb);

    QImage flat(rendered.size(), QImage::Format_RGB32);
    if (flat.isNull()) throw LabError(QStringLiteral("Cannot allocate JPEG image."));
    // JPEG has no alpha, so transparent pixels need something to show through to: half-transparent
    // black comes out as mid grey, a fully transparent pixel as white.
    flat.fill(Qt::white);
    {
        // The painter lives in its own block so that it is finished with the image before the
        // encoder reads it.
        QPainter painter;
        if (!painter.begin(&flat)) throw LabError(QStringLiteral("Cannot flatten JPEG image."));
        painter.drawImage(0, 0, rendered);
        if (!painter.end()) throw LabError(QStringLiteral("Cannot flatten JPEG image."));
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.canWrite()) throw LabError(QStringLiteral("Cannot create JPEG encoder."));
    writer.setQuality(90);
    if (!writer.write(flat)) throw LabError(QStringLiteral("JPEG encoding failed."));
    clearResolution(bytes);
    return bytes;
}
