#pragma once

#include <QByteArray>

// Hand-made JPEG files for import tests: valid images that cost their
// decoder far more than their size suggests, and damaged ones.
namespace JpegFixtures {

// A side × side progressive JPEG of one flat colour whose last scan comes
// `repeats` more times: each copy is 14 bytes, and the decoder, which
// accepts a repeated scan with a warning, refines every block of the image
// again for it, a few milliseconds at a side of 2000. Tens of thousands of
// copies keep it busy for minutes.
QByteArray slowToDecode(int side, int repeats);

// count segments of the given marker (0xfe a comment, 0xe0 + n an APPn),
// each of `bytes` bytes after its length.
QByteArray segments(quint8 marker, int count, int bytes);

// Where withInserted puts its bytes into a JPEG of Qt's.
enum class Place { afterStartMarker, afterJfifSegment };

// A 12 × 9 JPEG of one colour with `inserted` put in at place.
QByteArray withInserted(const QByteArray& inserted, Place place);

// A 12 × 9 JPEG with segments(marker, count, bytes) right after its start
// marker.
QByteArray withSegments(quint8 marker, int count, int bytes);

// A width × height photo-like JPEG of Qt's: colour gradients and noise, so
// that its scan holds much coded data; progressive or not.
QByteArray textured(int width, int height, bool progressive);

// A width × height JPEG of four components in quadrants of inverted CMYK,
// as Adobe's applications store it (an Adobe segment says so), with some
// black in each; made by libjpeg, since Qt writes no CMYK.
QByteArray cmyk(int width, int height);

// jpeg (one of Qt's) with `count` bytes of the coded data of its first scan,
// from the middle on, replaced by bytes of all bits set (stuffed, so no
// marker), which no Huffman code of Qt's tables stands for; its end marker
// is there.
QByteArray withDamagedScan(const QByteArray& jpeg, int count);

// jpeg (one of Qt's) with the coded data of its first scan cut at half and
// its end marker right after: the decoder meets the marker before the
// scan's last block.
QByteArray withScanEndingEarly(const QByteArray& jpeg);

} // namespace JpegFixtures
