#include "document/ImageBudget.h"

#include "document/GifBlocks.h"
#include "document/LabError.h"
#include "document/PngInflation.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

// The decoders' own allocation cap, in MiB: room for the largest image the
// budget allows at 8 bytes per pixel (16-bit formats), and not more.
constexpr int decoderAllocationLimit = int((ImageBudget::maxPixels * 8 >> 20) + 1);

} // namespace

LabError ImageBudget::notSupported() {
    return LabError(QStringLiteral("This is not a supported image within Vantrel's 128 MiB size limit."));
}

LabError ImageBudget::notDecoded() { return LabError(QStringLiteral("The image could not be decoded.")); }

QImage ImageBudget::decodeImage(const QByteArray& data) {
    if (data.size() > maxFileBytes) throw notSupported();

    // The limit is process-wide in Qt; set once, before the first read.
    static const bool limited = (QImageReader::setAllocationLimit(decoderAllocationLimit), true);
    Q_UNUSED(limited);

    // A pixel stream or text far beyond what the image needs is refused
    // before the decoder spends seconds inflating it; Qt's PNG reader inflates
    // the text chunks ahead of the pixels already to tell the size.
    if (PngInflation::overrunsImage(data)) throw notDecoded();
    // Qt would show the rows a cut-off GIF lacks as blank ones.
    if (GifBlocks::endsInsideFirstImage(data)) throw notDecoded();

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Read from the header alone; nothing is decoded yet.
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1) throw notSupported();
    validate(size.width(), size.height());

    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) throw notDecoded();
    // In place where the pixel size allows, so the pixels are never held twice.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}
