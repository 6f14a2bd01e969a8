#include "document/PngEncoderDeflate.h"

#include <QtEndian>

#include <array>

namespace PngEncoderDeflate {
namespace {

// Finding where the last block starts and where the stream ends means walking
// every block, since block lengths are not stored: the walk decodes each
// symbol's code and skips its extra bits, but rebuilds no data.

constexpr int maxCodeBits = 15;
constexpr int tableBits = 10;

// A deflate stream's bits, the lowest bit of the first byte first. Bits past
// the end read as zero; `overrun` tells whether any were consumed.
class BitReader {
public:
    BitReader(const uchar* data, qsizetype size) : m_data(data), m_size(size) {}

    // The next 57 bits or more, the first in the lowest place.
    quint64 peek() const {
        const qsizetype byte = m_position >> 3;
        quint64 word = 0;
        if (byte + 8 <= m_size) {
            word = qFromLittleEndian<quint64>(m_data + byte);
        } else {
            for (qsizetype i = byte; i < m_size; ++i)
                word |= quint64(m_data[i]) << (8 * (i - byte));
        }
        return word >> (m_position & 7);
    }

    quint32 take(int count) {
        const auto value = quint32(peek() & ((quint64(1) << count) - 1));
        m_position += count;
        return value;
    }

    void skip(qsizetype count) { m_position += count; }
    void alignToByte() { m_position = (m_position + 7) & ~qsizetype(7); }
    qsizetype position() const { return m_position; }
    bool overrun() const { return m_position > m_size * 8; }

private:
    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_position = 0;
};

// A canonical prefix code from its code lengths: short codes through a
// table indexed by the next bits, longer ones bit by bit.
class PrefixCode {
public:
    // False when the lengths ask for more codes than exist.
    bool build(const uchar* lengths, int count) {
        m_count.fill(0);
        for (int symbol = 0; symbol < count; ++symbol)
            ++m_count[lengths[symbol]];
        m_count[0] = 0;
        int unused = 1;
        std::array<int, maxCodeBits + 2> offsets{};
        for (int length = 1; length <= maxCodeBits; ++length) {
            unused = unused * 2 - m_count[length];
            if (unused < 0) return false;
            offsets[length + 1] = offsets[length] + m_count[length];
        }
        for (int symbol = 0; symbol < count; ++symbol)
            if (lengths[symbol] != 0) m_symbols[offsets[lengths[symbol]]++] = quint16(symbol);

        m_table.fill(0);
        int code = 0;
        int index = 0;
        for (int length = 1; length <= tableBits; ++length, code <<= 1) {
            for (int i = 0; i < m_count[length]; ++i, ++code, ++index) {
                int reversed = 0;
                for (int bit = 0; bit < length; ++bit)
                    reversed |= ((code >> bit) & 1) << (length - 1 - bit);
                for (int slot = reversed; slot < (1 << tableBits); slot += 1 << length)
                    m_table[size_t(slot)] = quint16(m_symbols[size_t(index)] << 4 | length);
            }
        }
        return true;
    }

    // The next symbol, or -1 when the bits are no code of this set.
    int decode(BitReader& bits) const {
        const quint64 upcoming = bits.peek();
        const quint16 entry = m_table[upcoming & ((1u << tableBits) - 1)];
        if (entry != 0) {
            bits.skip(entry & 15);
            return entry >> 4;
        }
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= maxCodeBits; ++length) {
            code |= int((upcoming >> (length - 1)) & 1);
            const int count = m_count[size_t(length)];
            if (code - first < count) {
                bits.skip(length);
                return m_symbols[size_t(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<quint16, 1 << tableBits> m_table{}; // symbol << 4 | length; 0 for longer codes
    std::array<int, maxCodeBits + 1> m_count{};
    std::array<quint16, 288> m_symbols{}; // by code length, then by symbol
};

constexpr int endOfBlock = 256;

int lengthExtraBits(int symbol) {
    const int index = symbol - 257;
    return index < 8 || index == 28 ? 0 : index / 4 - 1;
}

int distanceExtraBits(int symbol) { return symbol < 4 ? 0 : symbol / 2 - 1; }

// Walks one Huffman-coded block's symbols up to its end-of-block code.
bool skipCodedData(BitReader& bits, const PrefixCode& literals, const PrefixCode& distances) {
    while (!bits.overrun()) {
        const int symbol = literals.decode(bits);
        if (symbol < endOfBlock) {
            if (symbol < 0) return false;
            continue;
        }
        if (symbol == endOfBlock) return true;
        if (symbol > 285) return false;
        bits.skip(lengthExtraBits(symbol));
        const int distance = distances.decode(bits);
        if (distance < 0 || distance > 29) return false;
        bits.skip(distanceExtraBits(distance));
    }
    return false;
}

struct FixedCodes {
    PrefixCode literals;
    PrefixCode distances;
};

const FixedCodes& fixedCodes() {
    static const FixedCodes codes = [] {
        FixedCodes made;
        std::array<uchar, 288> lengths{};
        for (int symbol = 0; symbol < 288; ++symbol)
            lengths[size_t(symbol)] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        made.literals.build(lengths.data(), 288);
        lengths.fill(5);
        made.distances.build(lengths.data(), 30);
        return made;
    }();
    return codes;
}

// Reads a dynamic block's code descriptions into `literals` and `distances`.
bool readDynamicCodes(BitReader& bits, PrefixCode& literals, PrefixCode& distances) {
    const int literalCount = int(bits.take(5)) + 257;
    const int distanceCount = int(bits.take(5)) + 1;
    const int lengthCodeCount = int(bits.take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;

    static constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<uchar, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[size_t(order[i])] = uchar(bits.take(3));
    PrefixCode lengthCode;
    if (!lengthCode.build(lengthCodeLengths.data(), 19)) return false;

    std::array<uchar, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int filled = 0; filled < total;) {
        if (bits.overrun()) return false;
        const int symbol = lengthCode.decode(bits);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[size_t(filled++)] = uchar(symbol);
            continue;
        }
        uchar value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (filled == 0) return false;
            value = lengths[size_t(filled - 1)];
            repeat = 3 + int(bits.take(2));
        } else {
            repeat = symbol == 17 ? 3 + int(bits.take(3)) : 11 + int(bits.take(7));
        }
        if (filled + repeat > total) return false;
        for (int i = 0; i < repeat; ++i)
            lengths[size_t(filled++)] = value;
    }
    if (lengths[endOfBlock] == 0) return false;
    return literals.build(lengths.data(), literalCount) &&
           distances.build(lengths.data() + literalCount, distanceCount);
}

struct StreamEnd {
    qsizetype lastBlock = 0; // bit position of the final block's header
    qsizetype end = 0;       // bit position just past the final block
};

bool findEnd(BitReader& bits, StreamEnd& found) {
    PrefixCode literals;
    PrefixCode distances;
    for (;;) {
        const qsizetype header = bits.position();
        const bool final = bits.take(1) != 0;
        switch (bits.take(2)) {
        case 0: {
            bits.alignToByte();
            const quint32 length = bits.take(16);
            if (bits.take(16) != (~length & 0xffffu)) return false;
            bits.skip(qsizetype(length) * 8);
            break;
        }
        case 1:
            if (!skipCodedData(bits, fixedCodes().literals, fixedCodes().distances)) return false;
            break;
        case 2:
            if (!readDynamicCodes(bits, literals, distances) || !skipCodedData(bits, literals, distances))
                return false;
            break;
        default:
            return false;
        }
        if (bits.overrun()) return false;
        if (final) {
            found = {header, bits.position()};
            return true;
        }
    }
}

} // namespace

bool letAnotherFollow(QByteArray& data, qsizetype start) {
    const qsizetype size = data.size() - start;
    BitReader bits(reinterpret_cast<const uchar*>(data.constData()) + start, size);
    StreamEnd found;
    // Anything after the final block's last byte would be lost to a decoder.
    if (!findEnd(bits, found) || (found.end + 7) / 8 != size) return false;

    auto* stream = reinterpret_cast<uchar*>(data.data()) + start;
    stream[found.lastBlock >> 3] &= uchar(~(1u << (found.lastBlock & 7)));
    // The empty stored block: three zero header bits (not final, stored),
    // zeros to the byte boundary, then length 0 and its complement.
    if ((found.end & 7) != 0) stream[found.end >> 3] &= uchar((1u << (found.end & 7)) - 1);
    if ((found.end + 3 + 7) / 8 > size) data.append('\0');
    data.append("\x00\x00\xff\xff", 4);
    return true;
}

} // namespace PngEncoderDeflate
