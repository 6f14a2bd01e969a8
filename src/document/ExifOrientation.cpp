#include "document/ExifOrientation.h"

#include <QTransform>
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

constexpr quint16 orientationTag = 0x0112;
constexpr quint16 shortType = 3;

// A value of a TIFF structure in its byte order, "II" (least significant
// first) or "MM".
template <typename T>
T valueAt(const QByteArray& tiff, qsizetype at) {
    return tiff.startsWith("II") ? qFromLittleEndian<T>(tiff.constData() + at)
                                 : qFromBigEndian<T>(tiff.constData() + at);
}

} // namespace

quint16 of(const QByteArray& tiff) {
    if (tiff.size() < 8 || !(tiff.startsWith("II") || tiff.startsWith("MM"))) return 1;
    const qint64 directory = valueAt<quint32>(tiff, 4);
    if (directory > tiff.size() - 2) return 1;
    const int entries = valueAt<quint16>(tiff, directory);
    // Each entry: tag, type, count, then the value or where it is.
    for (qint64 entry = directory + 2; entry + 12 <= tiff.size() && entry < directory + 2 + entries * 12; entry += 12) {
        if (valueAt<quint16>(tiff, entry) != orientationTag) continue;
        if (valueAt<quint16>(tiff, entry + 2) != shortType) return 1;
        const quint16 orientation = valueAt<quint16>(tiff, entry + 8);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

QImage upright(QImage image, quint16 orientation) {
    // 2, 4, 5 and 7 mirror the stored pixels first; 5 to 8 then turn them a
    // quarter clockwise, 3 a half.
    const bool mirrorSideways = orientation == 2 || orientation == 7;
    const bool mirrorUpsideDown = orientation == 4 || orientation == 5;
    if (mirrorSideways || mirrorUpsideDown) image = std::move(image).mirrored(mirrorSideways, mirrorUpsideDown);
    switch (orientation) {
    case 3:
        return std::move(image).mirrored(true, true);
    case 5:
    case 6:
    case 7:
        return image.transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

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
