#include "document/ImageBudget.h"

#include "document/BmpPixels.h"
#include "document/DecoderInput.h"
#include "document/GifBlocks.h"
#include "document/JpegDecoder.h"
#include "document/JpegSegments.h"
#include "document/LabError.h"
#include "document/PngChunks.h"
#include "document/PngInflation.h"
#include "document/RasterFormat.h"

#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <cstdlib>

namespace {

// The size the decoder makes of data whose reader reports size. Qt's GIF
// decoder paints the frames onto the logical screen the header declares (a
// side of 0 taken from the reported size), and its reader may report the
// first frame instead: a few dozen bytes could decode to an image far over
// the pixel budget.
QSize decodedSize(const QByteArray& data, QSize size) {
    if (data.size() < 10 || !(data.startsWith("GIF87a") || data.startsWith("GIF89a"))) return size;
    const int width = qFromLittleEndian<quint16>(data.constData() + 6);
    const int height = qFromLittleEndian<quint16>(data.constData() + 8);
    return {width != 0 ? width : size.width(), height != 0 ? height : size.height()};
}

// A JPEG, read by our own decoder so that damaged data is refused.
QImage readJpeg(const QByteArray& data, const std::stop_token& stop) {
    JpegDecoder decoder(data, stop);
    ImageBudget::validate(decoder.size().width(), decoder.size().height());
    return decoder.read();
}

// Any other format, read by Qt's plugin for it.
QImage readWithQt(const QByteArray& data, const QByteArray& format, const std::stop_token& stop) {
    DecoderInput encoded(data, stop);
    encoded.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&encoded, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    // Read from the header alone; nothing is decoded yet.
    QSize size = reader.size();
    // Qt's BMP reader reports the height of rows stored from the top down as
    // negative.
    if (format == "bmp") size.setHeight(std::abs(size.height()));
    if (size.width() < 1 || size.height() < 1)
        throw ImageBudget::NotSupported(ImageBudget::NotSupported::Reason::noImage);
    const QSize decoded = decodedSize(data, size);
    ImageBudget::validate(decoded.width(), decoded.height());
    // After the size: a file over the budget says so, however few its codes
    // or bytes.
    if (GifBlocks::firstImageCodedShort(data, stop) || BmpPixels::cutShort(data)) throw ImageBudget::notDecoded();
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

ImageBudget::NotSupported::NotSupported(Reason reason)
    : LabError(QStringLiteral("This is not a supported image within Vantrel's 128 MiB size limit.")), m_reason(reason) {
}

LabError ImageBudget::notDecoded() { return LabError(QStringLiteral("The image could not be decoded.")); }

LabError ImageBudget::textTooLarge() {
    return LabError(QStringLiteral("The image's embedded text is too large to open."));
}

LabError ImageBudget::metadataTooLarge() {
    return LabError(QStringLiteral("The image's embedded metadata is too large to open."));
}

QImage ImageBudget::decodeImage(const QByteArray& data, std::stop_token stop) {
    if (data.size() > maxFileBytes) throw NotSupported(NotSupported::Reason::tooLarge);

    // The limit is process-wide in Qt; set once, before the first read.
    static const bool limited = (QImageReader::setAllocationLimit(decodeAllocationMiB), true);
    Q_UNUSED(limited);

    // A damaged or hostile PNG is refused before the decoder allocates what a
    // chunk declares or spends seconds inflating a pixel stream or text far
    // beyond what the image needs; Qt's PNG reader reads every chunk ahead of
    // the pixels already to tell the size.
    if (PngChunks::runsPastEnd(data)) throw notDecoded();
    switch (PngInflation::overrunOf(data)) {
    case PngInflation::Overrun::none:
        break;
    case PngInflation::Overrun::pixels:
        throw notDecoded();
    case PngInflation::Overrun::text:
        throw textTooLarge();
    case PngInflation::Overrun::metadata:
        throw metadataTooLarge();
    }
    // What a JPEG carries besides its pixels is bounded as a PNG's is,
    // wherever it lies; the decoder keeps its EXIF and profile segments.
    const JpegSegments::Layout jpeg = JpegSegments::layoutOf(data);
    if (jpeg.metadataBytes > maxMetadataBytes) throw metadataTooLarge();
    // A decoder would show what a cut-off GIF or JPEG lacks as blank or grey
    // rows.
    if (jpeg.cutShort || GifBlocks::endsInsideFirstImage(data)) throw notDecoded();

    // Only the raster formats the import names are read, each by its own
    // decoder: Qt would otherwise try every plugin it has on the content.
    const std::optional<QByteArray> format = RasterFormat::of(data);
    if (!format) throw NotSupported(NotSupported::Reason::noImage);
    QImage image = *format == "jpeg" ? readJpeg(data, stop) : readWithQt(data, *format, stop);
    // A decode given up ends with what it read so far, which nobody wants.
    if (image.isNull() || stop.stop_requested()) throw notDecoded();
    // In place where the pixel size allows, so the pixels are never held twice.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}
