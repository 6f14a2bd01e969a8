#include "GifFixtures.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace GifFixtures {

namespace {

// Packs codes of growing size, least significant bit first, as GIF does.
class CodeWriter {
public:
    void write(int code, int bits) {
        m_bits |= quint32(code) << m_count;
        m_count += bits;
        for (; m_count >= 8; m_count -= 8, m_bits >>= 8)
            m_bytes += char(m_bits & 0xff);
    }
    QByteArray bytes() const { return m_count > 0 ? m_bytes + char(m_bits & 0xff) : m_bytes; }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
};

// Writes the codes of indices between a clear code and the end code.
class Encoder {
public:
    Encoder(CodeWriter& out, int minimumCodeSize, const Coding& coding)
        : m_out(out), m_coding(coding), m_clear(1 << minimumCodeSize), m_minimumCodeSize(minimumCodeSize),
          m_bits(minimumCodeSize + 1) {}

    void encode(const QByteArray& indices) {
        clear();
        int current = -1;
        for (const char index : indices) {
            const int pixel = quint8(index);
            if (current < 0) {
                current = pixel;
                continue;
            }
            const quint32 key = quint32(current) << 8 | quint32(pixel);
            if (const auto found = m_table.constFind(key); found != m_table.cend()) {
                current = *found;
                continue;
            }
            write(current);
            // The decoder grows the code size as its table reaches it, one entry behind this table.
            if (m_next == 4096) {
                if (m_coding.clearWhenFull) clear();
            } else {
                m_table.insert(key, m_next);
                if (m_next++ == (1 << m_bits) && m_bits < 12) ++m_bits;
            }
            current = pixel;
        }
        if (current >= 0) write(current);
        m_out.write(m_clear + 1, m_bits);
    }

private:
    void clear() {
        m_out.write(m_clear, m_bits);
        m_table.clear();
        m_bits = m_minimumCodeSize + 1;
        m_next = m_clear + 2;
        m_sinceClear = 0;
    }

    // A code as it stands or in place of the one coding replaces.
    void write(int code) {
        if (m_written++ == m_coding.replaced) {
            // The first code after a clear adds no entry to the decoder's table.
            code = std::min(m_clear + 1 + std::max(m_sinceClear, 1), 4096) + m_coding.beyondNext;
        }
        ++m_sinceClear;
        m_out.write(code, m_bits);
    }

    CodeWriter& m_out;
    const Coding m_coding;
    const int m_clear;
    const int m_minimumCodeSize;
    int m_bits;
    int m_next = 0;
    int m_sinceClear = 0;
    int m_written = 0;
    // A string's code by the code of its prefix and its last index.
    QHash<quint32, int> m_table;
};

QByteArray littleEndian16(int value) {
    QByteArray out(2, '\0');
    qToLittleEndian(quint16(value), out.data());
    return out;
}

} // namespace

QByteArray codes(int minimumCodeSize, const QByteArray& indices, const QByteArray& afterEnd, const Coding& coding) {
    CodeWriter out;
    Encoder(out, minimumCodeSize, coding).encode(indices);
    if (!afterEnd.isEmpty()) Encoder(out, minimumCodeSize, {}).encode(afterEnd);
    return out.bytes();
}

QByteArray stored(const QImage& indexed, bool interlaced) {
    QList<int> rows;
    if (interlaced) {
        const std::pair<int, int> passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
        for (const auto& [start, step] : passes)
            for (int y = start; y < indexed.height(); y += step)
                rows.append(y);
    } else {
        for (int y = 0; y < indexed.height(); ++y)
            rows.append(y);
    }
    QByteArray indices;
    for (const int y : rows)
        indices.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), indexed.width());
    return indices;
}

QByteArray gif(const QImage& indexed, int minimumCodeSize, bool interlaced, const QByteArray& codes) {
    const QByteArray size = littleEndian16(indexed.width()) + littleEndian16(indexed.height());
    // A global colour table of 2^minimumCodeSize entries.
    QByteArray data = "GIF89a" + size + char(0xf0 | (minimumCodeSize - 1)) + QByteArray(2, '\0');
    for (int i = 0; i < 1 << minimumCodeSize; ++i) {
        const QRgb colour = indexed.color(i);
        data += char(qRed(colour));
        data += char(qGreen(colour));
        data += char(qBlue(colour));
    }
    data += "\x2c" + QByteArray(4, '\0') + size + char(interlaced ? 0x40 : 0) + char(minimumCodeSize);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        data += char(block.size()) + block;
    }
    return data + QByteArray("\0\x3b", 2);
}

} // namespace GifFixtures
