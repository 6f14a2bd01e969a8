#pragma once

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

// EXIF orientation of JPEG data: how a viewer turns or mirrors the stored
// pixels to show them upright (1 as stored, 6 a quarter turn clockwise, the
// eight values of TIFF's Orientation tag).
namespace ExifOrientation {

// jpeg with an EXIF block (an APP1 segment) right after its start-of-image
// marker that carries only the orientation; the pixels stay as stored.
// Data that does not start as a JPEG is returned unchanged.
QByteArray tagged(const QByteArray& jpeg, quint16 orientation);

// The orientation an EXIF block (an APP1 segment's data after "Exif" and
// its two zero bytes: a TIFF structure) gives in its first directory; 1
// when it gives none or one out of range.
quint16 of(const QByteArray& tiff);

// image turned and mirrored as orientation says, to be shown upright.
QImage upright(QImage image, quint16 orientation);

} // namespace ExifOrientation
