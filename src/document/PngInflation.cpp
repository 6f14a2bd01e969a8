#include "document/PngInflation.h"

#include "document/ImageBudget.h"

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 pixelSlack = 64 * 1024;

// The bits of one pixel for a header's bit depth and colour type; nothing
// when they are not PNG's.
std::optional<int> bitsPerPixel(int bitDepth, int colourType) {
    int channels = 0;
    switch (colourType) {
    case 0:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 3:
        channels = 1;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16) return std::nullopt;
    return channels * bitDepth;
}

// The bytes of filtered rows an image within the pixel budget needs (beyond
// it they could overflow): every row, of the whole image or of each of the
// seven interlace passes, is its pixels' bytes after one filter-type byte.
qint64 filteredSize(qint64 width, qint64 height, int bitsPerPixel, bool interlaced) {
    const auto rows = [&](qint64 columns, qint64 count) {
        return columns > 0 && count > 0 ? count * (1 + (columns * bitsPerPixel + 7) / 8) : 0;
    };
    if (!interlaced) return rows(width, height);
    struct Pass {
        int x, y, dx, dy;
    };
    static constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const Pass& pass : passes)
        total += rows((width - pass.x + pass.dx - 1) / pass.dx, (height - pass.y + pass.dy - 1) / pass.dy);
    return total;
}

// One zlib stream, inflated into a scratch buffer and counted, until it ends,
// fails or passes its limit.
class Inflation {
public:
    explicit Inflation(qint64 limit) : m_limit(limit) { m_running = inflateInit(&m_stream) == Z_OK; }
    ~Inflation() { inflateEnd(&m_stream); }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;

    void feed(const char* data, qint64 size) {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(size);
        while (m_running && m_stream.avail_in > 0) {
            Bytef scratch[64 * 1024];
            m_stream.next_out = scratch;
            m_stream.avail_out = sizeof scratch;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            m_produced += qint64(sizeof scratch - m_stream.avail_out);
            if (m_produced > m_limit) m_overran = true;
            if (status != Z_OK || m_overran) m_running = false;
        }
    }

    bool overran() const { return m_overran; }
    qint64 produced() const { return m_produced; }

private:
    z_stream m_stream{};
    qint64 m_limit;
    qint64 m_produced = 0;
    bool m_running = false;
    bool m_overran = false;
};

// Where the zlib stream starts in a compressed text or profile chunk's data,
// or -1 when the chunk carries none (an iTXt chunk whose text is plain).
qsizetype compressedStart(const QByteArray& type, const char* data, qsizetype size) {
    const char* end = data + size;
    const char* keywordEnd = std::find(data, end, '\0');
    if (type == "zTXt" || type == "iCCP") return keywordEnd + 2 <= end ? keywordEnd + 2 - data : -1;
    // iTXt: keyword, compression flag and method, language tag, translated keyword, text.
    if (keywordEnd + 3 > end || keywordEnd[1] != 1) return -1;
    const char* languageEnd = std::find(keywordEnd + 3, end, '\0');
    if (languageEnd == end) return -1;
    const char* translatedEnd = std::find(languageEnd + 1, end, '\0');
    return translatedEnd == end ? -1 : translatedEnd + 1 - data;
}

} // namespace

namespace PngInflation {

namespace {

// Whether the decoder keeps a chunk of type as it is: EXIF, a suggested
// palette, a calibration or the physical scale.
bool keptAsRead(const QByteArray& type) { return type == "eXIf" || type == "sPLT" || type == "pCAL" || type == "sCAL"; }

// What a chunk the decoder keeps holds: text, or other metadata.
Overrun kindOf(const QByteArray& type) {
    return type == "tEXt" || type == "zTXt" || type == "iTXt" ? Overrun::text : Overrun::metadata;
}

} // namespace

Overrun overrunOf(const QByteArray& data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    // The first chunk must be the 13-byte header.
    if (!data.startsWith(signature) || size < 33 || data.mid(8, 8) != QByteArray("\0\0\0\x0dIHDR", 8))
        return Overrun::none;
    const qint64 width = qFromBigEndian<quint32>(bytes + 16);
    const qint64 height = qFromBigEndian<quint32>(bytes + 20);
    const std::optional<int> bits = bitsPerPixel(quint8(bytes[24]), quint8(bytes[25]));
    const int interlace = quint8(bytes[28]);
    if (!bits || interlace > 1) return Overrun::none;

    // An image over the pixel budget is refused from its header before a pixel
    // is decoded, so its pixel stream is not inflated here either.
    std::optional<Inflation> pixels;
    if (width >= 1 && height >= 1 && width <= ImageBudget::maxPixels / height)
        pixels.emplace(2 * filteredSize(width, height, *bits, interlace == 1) + pixelSlack);
    qint64 metadataLeft = ImageBudget::maxMetadataBytes;
    for (qsizetype at = 8; at + 12 <= size;) {
        const qint64 length = qFromBigEndian<quint32>(bytes + at);
        if (length > size - at - 12) break;
        const QByteArray type = QByteArray::fromRawData(bytes + at + 4, 4);
        const char* chunk = bytes + at + 8;
        if (type == "IDAT" && pixels) {
            pixels->feed(chunk, length);
            if (pixels->overran()) return Overrun::pixels;
        } else if (type == "zTXt" || type == "iTXt" || type == "iCCP") {
            const qsizetype start = compressedStart(type, chunk, length);
            if (start >= 0) {
                Inflation metadata(metadataLeft);
                metadata.feed(chunk + start, length - start);
                if (metadata.overran()) return kindOf(type);
                metadataLeft -= metadata.produced();
            } else if (type == "iTXt") {
                metadataLeft -= length;
                if (metadataLeft < 0) return Overrun::text;
            }
        } else if (type == "tEXt" || keptAsRead(type)) {
            // The decoder makes a string of plain text as of compressed.
            metadataLeft -= length;
            if (metadataLeft < 0) return kindOf(type);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    return Overrun::none;
}

} // namespace PngInflation
