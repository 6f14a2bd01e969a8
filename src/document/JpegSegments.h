#pragma once

#include <QtGlobal>

class QByteArray;

// The marker segments of a JPEG file, walked without decoding anything, the
// way the decoder finds them: between segments it skips whatever is not a
// marker (a stray byte, fill bytes, stuffed data), with no more than a
// warning. A file may carry megabytes of comments and application segments
// (EXIF, colour profile, XMP), of which the decoder keeps the EXIF and
// profile segments in memory as it reads the header.
namespace JpegSegments {

// What the walk of a JPEG found, up to its end marker.
struct Layout {
    // The bytes of its comment and application segments (COM, APP0–APP15)
    // as their lengths declare them, wherever they are, scans skipped.
    qint64 metadataBytes = 0;
    // Whether a scan began and the data ends before the end marker after
    // it: a file cut short, whose missing rows or refinements the decoder
    // would fill with flat grey.
    bool cutShort = false;
};

// The layout of data; all empty when data is no JPEG.
Layout layoutOf(const QByteArray& data);

} // namespace JpegSegments
