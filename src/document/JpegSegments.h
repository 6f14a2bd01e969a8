#pragma once

#include <QtGlobal>

class QByteArray;

// The marker segments of a JPEG file, walked without decoding anything. The
// decoder keeps every comment and application segment (EXIF, colour profile,
// XMP) in memory as it reads the header, and Qt makes texts of the image from
// the comments and EXIF for as long as the image lives: a 12 × 9 image with
// 105 MB of comments costs several times that.
namespace JpegSegments {

// The bytes of data's comment and application segments (COM, APP0–APP15),
// wherever they are, scans skipped; 0 when data is no JPEG. The walk stops at
// the end marker or at the first byte that is not where a marker should be,
// what follows being left to the decoder to judge.
qint64 metadataBytes(const QByteArray& data);

} // namespace JpegSegments
