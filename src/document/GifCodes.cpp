#include "document/GifCodes.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace GifCodes {

namespace {

// Codes grow to 12 bits; the table then stops growing until the next clear code.
constexpr int largestCodeBits = 12;
constexpr int tableSize = 1 << largestCodeBits;

// The decoder's state between codes: the code size, the next table entry,
// and how many pixels each entry's string holds (a literal holds one).
class Walk {
public:
    explicit Walk(int minimumCodeSize)
        : m_minimumCodeSize(minimumCodeSize), m_clear(1 << minimumCodeSize), m_end(m_clear + 1) {
        restart();
    }

    int codeBits() const { return m_codeBits; }
    bool ends(int code) const { return code == m_end; }

    // The pixels one code stands for, its table entry added; -1 for a code
    // the table does not hold: after a clear anything but a literal, later
    // anything past the next entry (which repeats the previous string and
    // its first pixel). No decoder can go on from such a code; Qt's shows
    // blank or wrong pixels from there on.
    qint64 read(int code) {
        if (code == m_clear) {
            restart();
            return 0;
        }
        if (m_first) {
            // The first code after a clear adds no entry.
            if (code >= m_clear) return -1;
            m_first = false;
            m_previousLength = 1;
            return 1;
        }
        if (code > m_next) return -1;
        const int length = code < m_clear ? 1 : code < m_next ? m_lengths[std::size_t(code)] : m_previousLength + 1;
        if (m_next < tableSize) {
            m_lengths[std::size_t(m_next)] = m_previousLength + 1;
            ++m_next;
            if (m_next >= (1 << m_codeBits) && m_codeBits < largestCodeBits) ++m_codeBits;
        }
        m_previousLength = length;
        return length;
    }

private:
    void restart() {
        m_codeBits = m_minimumCodeSize + 1;
        m_next = m_clear + 2;
        m_first = true;
    }

    const int m_minimumCodeSize;
    const int m_clear;
    const int m_end;
    int m_codeBits = 0;
    int m_next = 0;
    bool m_first = true;
    int m_previousLength = 0;
    std::array<int, tableSize> m_lengths{};
};

} // namespace

qint64 pixelsCoded(const QByteArray& data, qsizetype at, int minimumCodeSize, qint64 enough,
                   const std::stop_token& stop) {
    if (minimumCodeSize > largestCodeBits) return 0;
    Walk walk(minimumCodeSize);
    quint32 bits = 0;
    int bitCount = 0;
    qint64 pixels = 0;
    while (at < data.size() && !stop.stop_requested()) {
        const qsizetype length = static_cast<unsigned char>(data.at(at++));
        if (length == 0) break;
        for (const qsizetype blockEnd = std::min(at + length, data.size()); at < blockEnd; ++at) {
            bits |= quint32(static_cast<unsigned char>(data.at(at))) << bitCount;
            bitCount += 8;
            while (bitCount >= walk.codeBits()) {
                const int code = int(bits & ((1u << walk.codeBits()) - 1));
                bits >>= walk.codeBits();
                bitCount -= walk.codeBits();
                if (walk.ends(code)) return pixels;
                const qint64 coded = walk.read(code);
                if (coded < 0) return pixels;
                pixels += coded;
                if (pixels >= enough) return pixels;
            }
        }
    }
    return pixels;
}

} // namespace GifCodes
