#include "PngFixtures.h"

#include <QtEndian>

#include <zlib.h>

namespace {

QByteArray bigEndian32(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray header(int width, int height, bool interlaced) {
    return bigEndian32(quint32(width)) + bigEndian32(quint32(height)) + QByteArray("\x08\x06\0\0", 4) +
           char(interlaced ? 1 : 0);
}

QByteArray file(const QByteArray& ihdr, const QByteArray& chunks) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngFixtures::chunk("IHDR", ihdr) + chunks +
           PngFixtures::chunk("IEND", {});
}

// The pass grid of Adam7 interlacing: first column and row, then steps.
struct Pass {
    int x, y, dx, dy;
};
const Pass wholeImage[] = {{0, 0, 1, 1}};
const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The filtered rows: filter type 0 (none), then every pixel.
QByteArray filteredRows(int width, int height, bool interlaced) {
    const QColor colour = PngFixtures::pixelColour;
    const char pixel[4] = {char(colour.red()), char(colour.green()), char(colour.blue()), char(colour.alpha())};
    QByteArray rows;
    for (const Pass& pass : interlaced ? QList<Pass>(std::begin(adam7), std::end(adam7))
                                       : QList<Pass>(std::begin(wholeImage), std::end(wholeImage))) {
        const int columns = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
        if (columns == 0) continue;
        for (int y = pass.y; y < height; y += pass.dy) {
            rows += '\0';
            for (int x = 0; x < columns; ++x)
                rows.append(pixel, 4);
        }
    }
    return rows;
}

QByteArray zlibCompressed(const QByteArray& data) {
    QByteArray out(qsizetype(compressBound(uLong(data.size()))), '\0');
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// Compresses data into the stream and flushes it fully: the output ends on a
// byte boundary and later output refers to nothing before it.
QByteArray fullyFlushed(z_stream& stream, const QByteArray& data) {
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    do {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, Z_FULL_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

} // namespace

namespace PngFixtures {

QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray typeAndData = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size()));
    return bigEndian32(quint32(data.size())) + typeAndData + bigEndian32(quint32(crc));
}

qint64 filteredRowBytes(int width, int height, bool interlaced) {
    return filteredRows(width, height, interlaced).size();
}

QByteArray withExtraPixelData(int width, int height, bool interlaced, qint64 extraBytes) {
    const QByteArray stream = zlibCompressed(filteredRows(width, height, interlaced) + QByteArray(extraBytes, '\0'));
    return file(header(width, height, interlaced), chunk("IDAT", stream));
}

QByteArray withZeroFlood(int width, int height, int mebibytes) {
    const QByteArray mebibyte(1 << 20, '\0');
    z_stream deflater{};
    deflateInit(&deflater, 9);
    // After a full flush the same input compresses to the same bytes, so one
    // compressed mebibyte is repeated; a second one shows those bytes.
    QByteArray stream = fullyFlushed(deflater, mebibyte);
    const QByteArray block = fullyFlushed(deflater, mebibyte);
    deflateEnd(&deflater);
    const uLong blockAdler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(mebibyte.constData()), uInt(mebibyte.size()));
    uLong adler = blockAdler;
    for (int i = 1; i < mebibytes; ++i) {
        stream += block;
        adler = adler32_combine(adler, blockAdler, mebibyte.size());
    }
    // An empty final stored block, then the checksum of everything.
    stream += QByteArray("\x01\0\0\xff\xff", 5) + bigEndian32(quint32(adler));
    return file(header(width, height, false), chunk("IDAT", stream));
}

QByteArray withCompressedText(const char* type, int count, qint64 textBytes) {
    const QByteArray compressed = zlibCompressed(QByteArray(textBytes, 'a'));
    // zTXt: keyword, method; iTXt: keyword, compressed flag, method, language, translated keyword.
    const QByteArray prefix =
        QByteArray(type) == "iTXt" ? QByteArray("Comment\0\x01\0\0\0", 12) : QByteArray("Comment\0\0", 9);
    QByteArray chunks;
    for (int i = 0; i < count; ++i)
        chunks += chunk(type, prefix + compressed);
    return file(header(1, 1, false), chunks + chunk("IDAT", zlibCompressed(filteredRows(1, 1, false))));
}

QByteArray withPlainText(const char* type, int count, qint64 textBytes) {
    // tEXt: keyword; iTXt: keyword, compressed flag, method, language, translated keyword.
    const QByteArray prefix =
        QByteArray(type) == "iTXt" ? QByteArray("Comment\0\0\0\0\0", 12) : QByteArray("Comment\0", 8);
    const QByteArray text = chunk(type, prefix + QByteArray(textBytes, 'a'));
    QByteArray chunks;
    chunks.reserve(text.size() * count);
    for (int i = 0; i < count; ++i)
        chunks += text;
    return file(header(1, 1, false), chunks + chunk("IDAT", zlibCompressed(filteredRows(1, 1, false))));
}

} // namespace PngFixtures
