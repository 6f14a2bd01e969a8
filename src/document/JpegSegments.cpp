#include "document/JpegSegments.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace JpegSegments {

namespace {

// Where the coded data of a scan that starts at `at` ends: at the next
// marker that is neither a stuffed 0xff nor a restart marker.
qsizetype scanEnd(const QByteArray& data, qsizetype at) {
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    while (at + 1 < size) {
        const auto* found = static_cast<const char*>(std::memchr(bytes + at, 0xff, size_t(size - at - 1)));
        if (!found) return size;
        at = found - bytes;
        const quint8 next = quint8(bytes[at + 1]);
        if (next != 0 && next != 0xff && (next < 0xd0 || next > 0xd7)) return at;
        ++at;
    }
    return size;
}

} // namespace

qint64 metadataBytes(const QByteArray& data) {
    if (!data.startsWith("\xff\xd8")) return 0;
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    qint64 total = 0;
    qsizetype at = 2;
    while (at + 1 < size && quint8(bytes[at]) == 0xff) {
        const quint8 marker = quint8(bytes[at + 1]);
        // Fill bytes before a marker, and markers without a segment.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0xd9) break;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) break;
        // The length counts itself, not the marker.
        const qsizetype length = qFromBigEndian<quint16>(bytes + at + 2);
        if (length < 2) break;
        if (marker == 0xfe || (marker >= 0xe0 && marker <= 0xef)) total += length;
        at += 2 + length;
        if (marker == 0xda && at < size) at = scanEnd(data, at);
    }
    return total;
}

} // namespace JpegSegments
