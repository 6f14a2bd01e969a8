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

// A deflate stream's bits, the lowest bit of the first byte first, read
// through a 64-bit buffer. Bits past the end read as zero; `overrun` tells
// whether any were consumed.
class BitReader {
public:
    BitReader(const uchar* data, qsizetype size) : m_data(data), m_size(size) {}

    // Makes at least 56 bits available to `bits`.
    void refill() {
        if (m_next + 8 <= m_size) {
            // Whole bytes up to 63 bits; the bytes loaded beyond them come
            // again at the same places on the next refill.
            m_buffer |= qFromLittleEndian<quint64>(m_data + m_next) << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        for (; m_count <= 56; m_count += 8, ++m_next)
            if (m_next < m_size) m_buffer |= quint64(m_data[m_next]) << m_count;
    }

    // The available bits, the next one in the lowest place.
    quint64 bits() const { return m_buffer; }
    int available() const { return m_count; }

    void consume(int count) {
        m_buffer >>= count;
        m_count -= count;
    }

    quint32 take(int count) {
        if (m_count < count) refill();
        const auto value = quint32(m_buffer & ((quint64(1) << count) - 1));
        consume(count);
        return value;
    }

    void skipBytes(qsizetype count) {
        const qsizetype position = this->position() + count * 8;
        m_next = position / 8;
        m_buffer = 0;
        m_count = 0;
    }

    void alignToByte() { consume(m_count & 7); }
    qsizetype position() const { return m_next * 8 - m_count; }
    bool overrun() const { return position() > m_size * 8; }

private:
    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_next = 0; // the next byte to load
    quint64 m_buffer = 0;
    int m_count = 0; // bits available in m_buffer
};

int lengthExtraBits(int symbol) {
    const int index = symbol - 257;
    return index < 0 || index > 27 ? 0 : index < 8 ? 0 : index / 4 - 1;
}

int distanceExtraBits(int symbol) { return symbol < 4 || symbol > 29 ? 0 : symbol / 2 - 1; }

int noExtraBits(int) { return 0; }

// A canonical prefix code from its code lengths: short codes through a
// table indexed by the next bits, longer ones bit by bit. Each symbol may be
// followed by extra bits, which a walk that only skips the data takes with
// the code in one step.
class PrefixCode {
public:
    // False when the lengths ask for more codes than exist.
    bool build(const uchar* lengths, int count, int (*extraBits)(int symbol)) {
        m_extraBits = extraBits;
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
                const int symbol = m_symbols[size_t(index)];
                const quint32 entry =
                    quint32(symbol) << 10 | quint32(length + extraBits(symbol)) << 5 | quint32(length);
                for (int slot = reversed; slot < (1 << tableBits); slot += 1 << length)
                    m_table[size_t(slot)] = entry;
            }
        }
        return true;
    }

    // The next symbol, or -1 when the bits are no code of this set. Needs
    // 15 bits available.
    int decode(BitReader& bits) const {
        const quint32 entry = m_table[bits.bits() & ((1u << tableBits) - 1)];
        if (entry != 0) {
            bits.consume(int(entry & 31));
            return int(entry >> 10);
        }
        return decodeLong(bits);
    }

    // The next symbol like decode(), with its extra bits passed over too.
    // Needs 15 bits and the symbol's extra bits available.
    int skip(BitReader& bits) const {
        const quint32 entry = m_table[bits.bits() & ((1u << tableBits) - 1)];
        if (entry != 0) {
            bits.consume(int(entry >> 5 & 31));
            return int(entry >> 10);
        }
        const int symbol = decodeLong(bits);
        if (symbol >= 0) bits.consume(m_extraBits(symbol));
        return symbol;
    }

private:
    // A code longer than the table's, bit by bit.
    int decodeLong(BitReader& bits) const {
        const quint64 upcoming = bits.bits();
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= maxCodeBits; ++length) {
            code |= int((upcoming >> (length - 1)) & 1);
            const int count = m_count[size_t(length)];
            if (code - first < count) {
                bits.consume(length);
                return m_symbols[size_t(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    // symbol << 10 | (code length + extra bits) << 5 | code length; 0 for longer codes
    std::array<quint32, 1 << tableBits> m_table{};
    std::array<int, maxCodeBits + 1> m_count{};
    std::array<quint16, 288> m_symbols{}; // by code length, then by symbol
    int (*m_extraBits)(int symbol) = noExtraBits;
};

constexpr int endOfBlock = 256;

// Walks one Huffman-coded block's symbols up to its end-of-block code.
bool skipCodedData(BitReader& bits, const PrefixCode& literals, const PrefixCode& distances) {
    // The longest length and distance codes with their extra bits.
    constexpr int longestPair = 15 + 5 + 15 + 13;
    for (;;) {
        if (bits.available() < longestPair) {
            bits.refill();
            if (bits.overrun()) return false;
        }
        const int symbol = literals.skip(bits);
        if (symbol < endOfBlock) {
            if (symbol < 0) return false;
            continue;
        }
        if (symbol == endOfBlock) return true;
        if (symbol > 285) return false;
        const int distance = distances.skip(bits);
        if (distance < 0 || distance > 29) return false;
    }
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
        made.literals.build(lengths.data(), 288, lengthExtraBits);
        lengths.fill(5);
        made.distances.build(lengths.data(), 30, distanceExtraBits);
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
    if (!lengthCode.build(lengthCodeLengths.data(), 19, noExtraBits)) return false;

    std::array<uchar, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int filled = 0; filled < total;) {
        if (bits.overrun()) return false;
        bits.refill();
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
    return literals.build(lengths.data(), literalCount, lengthExtraBits) &&
           distances.build(lengths.data() + literalCount, distanceCount, distanceExtraBits);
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
            bits.skipBytes(length);
            break;
        }
        case 1:
            if (!skipCodedData(bits, fixedCodes().literals, fixedCodes().distances)) return false;
            break;
        case 2:
            if (!readDynamicCodes(bits, literals, distances) || !skipCodedData(bits, literals, distances)) return false;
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
