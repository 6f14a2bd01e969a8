/*
 * Cuts the data once, on construction, into an ordered list of runs to read, then serves reads by
 * copying from those runs. The runs join without gaps in what is read: each starts where the one
 * before it ends, and the total is the device's size. No byte is copied before it is asked for.
 */
#include "document/PngWithoutText.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

PngWithoutText::PngWithoutText(const QByteArray& data) : m_data(data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const qsizetype size = data.size();
    if (!data.startsWith(signature)) {
        keep(0, size);
        return;
    }
    keep(0, signature.size());
    qsizetype at = signature.size();
    // A chunk is its length, its type, the declared bytes and a CRC.
    while (at + 12 <= size) {
        // Read as unsigned into 64 bits, so a huge declared length neither turns negative nor
        // overflows the sums below.
        const qint64 length = qFromBigEndian<quint32>(data.constData() + at);
        // A chunk that claims more than is left ends the scan, and everything from its first byte
        // on is kept.
        if (length > size - at - 12) break;
        const QByteArray type = QByteArray::fromRawData(data.constData() + at + 4, 4);
        if (type != "tEXt" && type != "zTXt" && type != "iTXt") keep(at, qsizetype(12 + length));
        at += qsizetype(12 + length);
    }
    keep(at, size - at);
}

void PngWithoutText::keep(qsizetype offset, qsizetype length) {
    if (length <= 0) return;
    // A run that continues the last one in data extends it, so pieces split only where text was
    // left out. With 33 bytes kept and a 22-byte text chunk skipped, the next piece has start 33
    // and offset 55.
    if (!m_pieces.isEmpty() && m_pieces.last().offset + m_pieces.last().length == offset) {
        m_pieces.last().length += length;
    } else {
        m_pieces.append({m_size, offset, length});
    }
    m_size += length;
}

qint64 PngWithoutText::readData(char* out, qint64 maximum) {
    qint64 position = pos();
    qint64 copied = 0;
    // The piece holding position: the last that starts at or before it.
    auto piece = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), position,
                                  [](qint64 at, const Piece& piece) { return at < piece.start; });
    if (piece == m_pieces.cbegin()) return 0;
    for (--piece; piece != m_pieces.cend() && copied < maximum; ++piece) {
        const qint64 into = position - piece->start;
        const qint64 count = std::min<qint64>(piece->length - into, maximum - copied);
        // Nothing is left of this piece when position is at or past the end of what is read; the
        // loop then runs out and 0 is returned.
        if (count <= 0) continue;
        std::memcpy(out + copied, m_data.constData() + piece->offset + into, size_t(count));
        copied += count;
        position += count;
    }
    return copied;
}
