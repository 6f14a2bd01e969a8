#pragma once

#include <QList>
#include <QtGlobal>

class QByteArray;

// The marker segments of a JPEG file, walked without decoding anything, the
// way the decoder finds them: between segments it skips whatever is not a
// marker (a stray byte, fill bytes, stuffed data), with no more than a
// warning. The decoder keeps every comment and application segment (EXIF,
// colour profile, XMP) in memory as it reads the header, and Qt makes texts
// of the image from the comments for as long as the image lives: a 12 × 9
// image with 105 MB of comments costs several times that.
namespace JpegSegments {

// Where one segment lies in the file, its marker included.
struct Span {
    qsizetype offset;
    qsizetype length;
};

// What the walk of a JPEG found, up to its end marker.
struct Layout {
    // The bytes of its comment and application segments (COM, APP0–APP15)
    // as their lengths declare them, wherever they are, scans skipped.
    qint64 metadataBytes = 0;
    // Its whole comment segments, in order.
    QList<Span> comments;
    // Whether a scan began and the data ends before the end marker after
    // it: a file cut short, whose missing rows or refinements the decoder
    // would fill with flat grey.
    bool cutShort = false;
};

// The layout of data; all empty when data is no JPEG.
Layout layoutOf(const QByteArray& data);

} // namespace JpegSegments
