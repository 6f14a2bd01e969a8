#include "document/ExifOrientation.h"

#include <QtEndian>

namespace ExifOrientation {

namespace {

// value's bytes, most significant first.
template <typename T>
QByteArray bigEndian(T value) {
    QByteArray out(sizeof(T), '\0');
    qToBigEndian(value, out.data());
    return out;
}

} // namespace

QByteArray tagged(const QByteArray& jpeg, quint16 orientation) {
    if (!jpeg.startsWith("\xff\xd8")) return jpeg;
    // A big-endian TIFF structure with one directory of one entry.
    QByteArray tiff("MM\0\x2a", 4);
    tiff += bigEndian<quint32>(8);      // the directory's offset
    tiff += bigEndian<quint16>(1);      // one entry
    tiff += bigEndian<quint16>(0x0112); // Orientation
    tiff += bigEndian<quint16>(3);      // SHORT
    tiff += bigEndian<quint32>(1);      // one value, held in the entry
    tiff += bigEndian<quint16>(orientation) + bigEndian<quint16>(0);
    tiff += bigEndian<quint32>(0); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment's length counts itself but not its marker.
    const QByteArray segment = QByteArray("\xff\xe1", 2) + bigEndian<quint16>(quint16(payload.size() + 2)) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace ExifOrientation
