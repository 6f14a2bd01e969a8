/*
 * Presents selected runs of the caller's bytes as one continuous device, copying nothing until a
 * read. The constructor builds the list of runs once, in ascending order, and the running total
 * becomes the device's size. Each read then finds its place from pos() by binary search.
 */
#include "document/DecoderInput.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

} // namespace

DecoderInput::DecoderInput(const QByteArray& data, std::stop_token stop) : m_data(data), m_stop(std::move(stop)) {
    if (data.startsWith(pngSignature)) {
        keepPngWithoutText();
    } else {
        keep(0, data.size());
    }
}

void DecoderInput::keepPngWithoutText() {
    const qsizetype size = m_data.size();
    keep(0, pngSignature.size());
    qsizetype at = pngSignature.size();
    // A chunk is its length, its type, the declared bytes and a CRC.
    while (at + 12 <= size) {
        const qint64 length = qFromBigEndian<quint32>(m_data.constData() + at);
        // Subtracting in 64 bits keeps a declared length near 4 GiB from overflowing; such a chunk
        // ends the walk and is kept whole below.
        if (length > size - at - 12) break;
        const QByteArray type = QByteArray::fromRawData(m_data.constData() + at + 4, 4);
        if (type != "tEXt" && type != "zTXt" && type != "iTXt") keep(at, qsizetype(12 + length));
        at += qsizetype(12 + length);
    }
    keep(at, size - at);
}

void DecoderInput::keep(qsizetype offset, qsizetype length) {
    if (length <= 0) return;
    // Runs that touch in data merge: with a 22-byte tEXt at 33, the pieces are {0, 0, 33} and {33,
    // 55, …}.
    if (!m_pieces.isEmpty() && m_pieces.last().offset + m_pieces.last().length == offset) {
        m_pieces.last().length += length;
    } else {
        m_pieces.append({m_size, offset, length});
    }
    m_size += length;
}

qint64 DecoderInput::readData(char* out, qint64 maximum) {
    if (m_stop.stop_requested()) return -1;
    qint64 position = pos();
    qint64 copied = 0;
    // The piece holding position: the last that starts at or before it.
    auto piece = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), position,
                                  [](qint64 at, const Piece& piece) { return at < piece.start; });
    if (piece == m_pieces.cbegin()) return 0;
    for (--piece; piece != m_pieces.cend() && copied < maximum; ++piece) {
        // Non-zero only in the first piece visited; at the end of the last piece count becomes 0,
        // so the read returns 0.
        const qint64 into = position - piece->start;
        const qint64 count = std::min<qint64>(piece->length - into, maximum - copied);
        if (count <= 0) continue;
        std::memcpy(out + copied, m_data.constData() + piece->offset + into, size_t(count));
        copied += count;
        position += count;
    }
    return copied;
}
