#include "document/JpegSegments.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace JpegSegments {

namespace {

constexpr quint8 startOfScan = 0xda;
constexpr quint8 endOfImage = 0xd9;
constexpr quint8 comment = 0xfe;

bool isRestart(quint8 marker) { return marker >= 0xd0 && marker <= 0xd7; }

// Markers that stand alone, without a length: the restarts, the start of
// the image and TEM.
bool standsAlone(quint8 marker) { return marker == 0x01 || isRestart(marker) || marker == 0xd8; }

// Where the next marker at or after `at` starts (its 0xff), as the decoder
// finds it: other bytes are skipped, a run of 0xff is fill before the
// marker, and 0xff 0x00 is stuffed data; inside a scan's coded data the
// restart markers are skipped too. -1 when data ends first.
qsizetype nextMarker(const QByteArray& data, qsizetype at, bool insideScan) {
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    while (at + 1 < size) {
        const auto* found = static_cast<const char*>(std::memchr(bytes + at, 0xff, size_t(size - at - 1)));
        if (!found) return -1;
        at = found - bytes;
        const quint8 next = quint8(bytes[at + 1]);
        if (next == 0xff) {
            ++at;
        } else if (next == 0 || (insideScan && isRestart(next))) {
            at += 2;
        } else {
            return at;
        }
    }
    return -1;
}

} // namespace

Layout layoutOf(const QByteArray& data) {
    Layout layout;
    if (!data.startsWith("\xff\xd8")) return layout;
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    bool scanned = false;
    for (qsizetype at = 2;;) {
        at = nextMarker(data, at, false);
        if (at < 0) break;
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == endOfImage) return layout;
        if (standsAlone(marker)) {
            at += 2;
            continue;
        }
        scanned = scanned || marker == startOfScan;
        if (at + 4 > size) break;
        // The length counts itself, not the marker. The decoder takes a
        // shorter one as an empty segment.
        const qsizetype length = std::max<qsizetype>(qFromBigEndian<quint16>(bytes + at + 2), 2);
        // The decoder allocates what a kept segment declares before reading it.
        if (marker == comment || (marker >= 0xe0 && marker <= 0xef)) layout.metadataBytes += length;
        if (at + 2 + length > size) break;
        at += 2 + length;
        if (marker == startOfScan) {
            at = nextMarker(data, at, true);
            if (at < 0) break;
        }
    }
    layout.cutShort = scanned;
    return layout;
}

} // namespace JpegSegments
