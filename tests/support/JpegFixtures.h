#pragma once

#include <QByteArray>

// Hand-made JPEG files for import tests: valid images that cost their
// decoder far more than their size suggests.
namespace JpegFixtures {

// A side × side progressive JPEG of one flat colour whose last scan comes
// `repeats` more times: each copy is a few bytes, and the decoder, which
// accepts a repeated scan with a warning, refines every block of the image
// again for it. A few thousand copies keep it busy for minutes.
QByteArray slowToDecode(int side, int repeats);

// A 12 × 9 JPEG with count segments of the given marker (0xfe a comment,
// 0xe0 + n an APPn), each of `bytes` bytes after its length, right after its
// start marker.
QByteArray withSegments(quint8 marker, int count, int bytes);

} // namespace JpegFixtures
