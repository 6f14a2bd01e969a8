#include "JpegFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace JpegFixtures {

namespace {

// Where the segment or scan at `at` ends: a scan's coded data runs to the
// next marker that is neither a stuffed 0xff nor a restart marker.
qsizetype segmentEnd(const QByteArray& jpeg, qsizetype at) {
    const qsizetype length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
    qsizetype end = at + 2 + length;
    if (quint8(jpeg[at + 1]) != 0xda) return end;
    for (; end + 1 < jpeg.size(); ++end) {
        const quint8 next = quint8(jpeg[end + 1]);
        if (quint8(jpeg[end]) == 0xff && next != 0 && (next < 0xd0 || next > 0xd7)) break;
    }
    return end;
}

} // namespace

QByteArray slowToDecode(int side, int repeats) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image)) return {};
    // The segments after the start marker, up to the end marker.
    qsizetype lastScan = -1;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at + 1]) != 0xd9) {
        if (quint8(jpeg[at + 1]) == 0xda) lastScan = at;
        at = segmentEnd(jpeg, at);
    }
    if (lastScan < 0) return {};
    const QByteArray scan = jpeg.mid(lastScan, at - lastScan);
    return jpeg.left(at) + scan.repeated(repeats) + jpeg.mid(at);
}

QByteArray segments(quint8 marker, int count, int bytes) {
    const QByteArray segment = QByteArray(1, '\xff') + char(marker) + char((bytes + 2) >> 8) +
                               char((bytes + 2) & 0xff) + QByteArray(bytes, 'm');
    return segment.repeated(count);
}

QByteArray withInserted(const QByteArray& inserted, Place place) {
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG")) return {};
    // Qt writes the JFIF segment (APP0) first.
    const qsizetype at = place == Place::afterStartMarker ? 2 : segmentEnd(jpeg, 2);
    return jpeg.left(at) + inserted + jpeg.mid(at);
}

QByteArray withSegments(quint8 marker, int count, int bytes) {
    return withInserted(segments(marker, count, bytes), Place::afterStartMarker);
}

} // namespace JpegFixtures
