#include "document/BmpPixels.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace BmpPixels {

namespace {

constexpr qsizetype fileHeaderBytes = 14;
// An OS/2 header (12 bytes) holds 16-bit sides and no compression; the
// later ones (40 bytes and more) 32-bit sides and a compression.
constexpr qint32 os2HeaderBytes = 12;

enum Compression : quint32 { rgb = 0, rle8 = 1, rle4 = 2, bitFields = 3 };

// What the header says of the pixels.
struct Layout {
    qint64 start = 0;
    qint64 width = 0;
    qint64 height = 0;
    int bitCount = 0;
    quint32 compression = rgb;
};

template <typename T>
T at(const QByteArray& data, qsizetype offset) {
    return qFromLittleEndian<T>(data.constData() + offset);
}

bool layoutOf(const QByteArray& data, Layout& layout) {
    if (!data.startsWith("BM") || data.size() < fileHeaderBytes + 4) return false;
    const qint32 headerBytes = at<qint32>(data, fileHeaderBytes);
    const bool os2 = headerBytes == os2HeaderBytes;
    if (data.size() < fileHeaderBytes + (os2 ? os2HeaderBytes : 40) || (!os2 && headerBytes < 40)) return false;
    if (os2) {
        layout.width = at<qint16>(data, 18);
        layout.height = std::abs(at<qint16>(data, 20));
        layout.bitCount = at<quint16>(data, 24);
    } else {
        layout.width = at<qint32>(data, 18);
        // A negative height stands for rows stored from the top down.
        layout.height = std::abs(qint64(at<qint32>(data, 22)));
        layout.bitCount = at<quint16>(data, 28);
        layout.compression = at<quint32>(data, 30);
    }
    // A pixel offset inside the headers is taken as no offset: the decoder
    // then reads on from where the headers end.
    layout.start = std::max<qint64>(at<quint32>(data, 10), fileHeaderBytes + headerBytes);
    return layout.width > 0 && layout.height > 0 && layout.bitCount > 0 && layout.bitCount <= 32;
}

// Whether rows of the layout's width and bit count, padded to 4 bytes, run
// past the end of data. The decoder reads rows of 1 and 8 bits straight
// into the image, so the last one needs no padding; the others it reads
// whole before it widens them.
bool rowsCutShort(const QByteArray& data, const Layout& layout) {
    const qint64 rowBits = layout.width * layout.bitCount;
    const qint64 rowBytes = (rowBits + 31) / 32 * 4;
    const bool readIntoImage = layout.bitCount == 1 || layout.bitCount == 8;
    const qint64 present = data.size() - layout.start - (readIntoImage ? (rowBits + 7) / 8 : rowBytes);
    return present < 0 || present / rowBytes < layout.height - 1;
}

// Where run-length codes stand: the decoder walks them from the start of
// the pixels until the end-of-bitmap code or past the last row.
class RunLengthWalk {
public:
    RunLengthWalk(const Layout& layout, bool fourBits)
        : m_width(layout.width), m_height(layout.height), m_fourBits(fourBits) {}

    // Whether the codes from at end before the image does.
    bool cutShort(const QByteArray& data, qint64 at) {
        while (m_y < m_height) {
            if (at + 2 > data.size()) return !lastRowDone(at == data.size() - 1 && quint8(data[at]) == 0);
            const quint8 count = quint8(data[at]);
            const quint8 value = quint8(data[at + 1]);
            at += 2;
            if (count > 0) {
                m_x += count;
            } else if (value == 0) {
                m_x = 0;
                ++m_y;
            } else if (value == 1) {
                return false;
            } else if (value == 2) {
                if (at + 2 > data.size()) return !lastRowDone(false);
                delta(quint8(data[at]), quint8(data[at + 1]));
                at += 2;
            } else {
                // Literal pixels, their bytes padded to an even count.
                const qint64 bytes = m_fourBits ? (value + 1) / 2 : value;
                at += bytes + (bytes & 1);
                if (at > data.size()) return true;
                m_x += value;
            }
        }
        return false;
    }

private:
    // The decoder keeps a jump within the image.
    void delta(int dx, int dy) {
        m_x = std::min<qint64>(m_x + dx, m_width - 1);
        m_y = std::min<qint64>(m_y + dy, m_height - 1);
    }

    // Whether the codes, ending here, left nothing to draw: the last row
    // is full, or a lone escape byte ends them, which the decoder takes as
    // the end of the bitmap.
    bool lastRowDone(bool loneEscape) const { return loneEscape || (m_y == m_height - 1 && m_x >= m_width); }

    const qint64 m_width;
    const qint64 m_height;
    const bool m_fourBits;
    qint64 m_x = 0;
    qint64 m_y = 0;
};

} // namespace

bool cutShort(const QByteArray& data) {
    Layout layout;
    if (!layoutOf(data, layout)) return false;
    switch (layout.compression) {
    case rgb:
    case bitFields:
        return rowsCutShort(data, layout);
    case rle8:
        return layout.bitCount == 8 && RunLengthWalk(layout, false).cutShort(data, layout.start);
    case rle4:
        return layout.bitCount == 4 && RunLengthWalk(layout, true).cutShort(data, layout.start);
    default:
        return false;
    }
}

} // namespace BmpPixels
