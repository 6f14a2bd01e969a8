#include "document/PngChunks.h"

#include <QByteArray>
#include <QtEndian>

namespace PngChunks {

bool runsPastEnd(const QByteArray& data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!data.startsWith(signature)) return false;
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    // A chunk is its length, its type, the declared bytes and a CRC. Fewer
    // bytes than a length and a type after the last chunk declare nothing.
    for (qsizetype at = 8; at + 8 <= size;) {
        const qint64 length = qFromBigEndian<quint32>(bytes + at);
        if (length > size - at - 12) return at > 8;
        // Whatever follows the end chunk is never read.
        if (QByteArray::fromRawData(bytes + at + 4, 4) == "IEND") return false;
        at += 12 + length;
    }
    return false;
}

} // namespace PngChunks
