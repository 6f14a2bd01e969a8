#include "document/ExifOrientation.h"

#include <QtEndian>

namespace ExifOrientation {

namespace {

QByteArray bigEndian16(quint16 value) {
    QByteArray out(2, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray bigEndian32(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

} // namespace

QByteArray tagged(const QByteArray& jpeg, quint16 orientation) {
    if (!jpeg.startsWith("\xff\xd8")) return jpeg;
    // A big-endian TIFF structure with one directory of one entry.
    QByteArray tiff("MM\0\x2a", 4);
    tiff += bigEndian32(8);       // the directory's offset
    tiff += bigEndian16(1);       // one entry
    tiff += bigEndian16(0x0112);  // Orientation
    tiff += bigEndian16(3);       // SHORT
    tiff += bigEndian32(1);       // one value, held in the entry
    tiff += bigEndian16(orientation) + bigEndian16(0);
    tiff += bigEndian32(0);       // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment's length counts itself but not its marker.
    const QByteArray segment = QByteArray("\xff\xe1", 2) + bigEndian16(quint16(payload.size() + 2)) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace ExifOrientation
