/*
 * Builds BMP files in memory for tests. Each row of the image is coded first, either plainly or in
 * run-length codes, because the header needs the length of the finished pixel data. The colour
 * table or the bit masks come next, as their size sets where the pixels start. Header, table and
 * pixels are then joined in that order, and the start can be read back from the result.
 */
#include "BmpFixtures.h"

#include <QtEndian>

namespace BmpFixtures {

namespace {

QByteArray littleEndian32(quint32 value) {
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

QByteArray littleEndian16(quint16 value) {
    QByteArray out(2, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// One row of plain pixels, padded to 4 bytes.
QByteArray plainRow(const QImage& image, int y, int bits) {
    QByteArray row;
    if (bits <= 8) {
        quint32 pending = 0;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            // The leftmost pixel ends in the highest bits: at 4 bits, indices 3 and 10 make 0x3a.
            // An index must be below 2^bits, or it spills into its neighbour.
            pending = pending << bits | image.constScanLine(y)[x];
            count += bits;
            if (count == 8) {
                row += char(pending);
                pending = 0;
                count = 0;
            }
        }
        // Moves a part-filled byte up to the high bits: a 1-bit row of 10 pixels leaves 2 in its
        // second byte, shifted by 6.
        if (count > 0) row += char(pending << (8 - count));
    } else {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (bits == 16) {
                row +=
                    littleEndian16(quint16((qRed(pixel) >> 3) << 11 | (qGreen(pixel) >> 2) << 5 | qBlue(pixel) >> 3));
                continue;
            }
            row += char(qBlue(pixel));
            row += char(qGreen(pixel));
            row += char(qRed(pixel));
            if (bits == 32) row += char(0xff);
        }
    }
    while (row.size() % 4 != 0)
        row += '\0';
    return row;
}

// One row in run-length codes of 8 or 4 bits, without its end code.
QByteArray runLengthRow(const QImage& image, int y, int bits) {
    const uchar* indices = image.constScanLine(y);
    const int width = image.width();
    QByteArray row;
    for (int x = 0; x < width;) {
        // The count has to fit one byte, so 300 equal pixels become runs of 255 and 45.
        int run = 1;
        while (x + run < width && run < 255 && indices[x + run] == indices[x])
            ++run;
        // Literal pixels stop before one that equals its successor, leaving that one to start a
        // run: 1 2 3 4 4 4 gives the literals 1 2 3, then a run of three 4s.
        int literal = 0;
        while (x + literal < width && literal < 254 &&
               (x + literal + 1 >= width || indices[x + literal + 1] != indices[x + literal]))
            ++literal;
        // After a zero byte, the values 0 to 2 are control codes, so one or two lone pixels have
        // to go as runs of one.
        if (run == 1 && literal >= 3) {
            row += '\0';
            row += char(literal);
            QByteArray pixels;
            for (int i = 0; i < literal; ++i) {
                if (bits == 8) {
                    pixels += char(indices[x + i]);
                } else if (i % 2 == 0) {
                    pixels += char(indices[x + i] << 4);
                } else {
                    pixels.back() = char(pixels.back() | indices[x + i]);
                }
            }
            // Literal data fills whole 16-bit words; the padding is not part of the count.
            if (pixels.size() % 2 != 0) pixels += '\0';
            row += pixels;
            x += literal;
            continue;
        }
        row += char(run);
        row += char(bits == 8 ? indices[x] : indices[x] << 4 | indices[x]);
        x += run;
    }
    return row;
}

} // namespace

QByteArray bmp(const QImage& image, int bits, Coding coding, bool topDown) {
    QByteArray pixels;
    for (int i = 0; i < image.height(); ++i) {
        const int y = topDown ? i : image.height() - 1 - i;
        if (coding != Coding::runLength) {
            pixels += plainRow(image, y, bits);
            continue;
        }
        pixels += runLengthRow(image, y, bits);
        // The lengths are given because a plain string would end at its first zero byte.
        pixels += i + 1 < image.height() ? QByteArray("\0\0", 2) : QByteArray("\0\1", 2);
    }
    QByteArray extra;
    if (bits <= 8) {
        // The table is filled to 2^bits entries, with black for missing colours, since the
        // header's colour count of 0 means a full table.
        for (int i = 0; i < 1 << bits; ++i) {
            const QRgb colour = i < image.colorCount() ? image.color(i) : 0;
            extra += char(qBlue(colour));
            extra += char(qGreen(colour));
            extra += char(qRed(colour));
            extra += '\0';
        }
    } else if (coding == Coding::bitFields) {
        extra = littleEndian32(0xf800) + littleEndian32(0x07e0) + littleEndian32(0x001f);
    }
    const quint32 compression = coding == Coding::bitFields ? 3 : coding == Coding::plain ? 0 : bits == 8 ? 1 : 2;
    const quint32 start = 14 + 40 + quint32(extra.size());
    // A negative height marks rows stored from the top down.
    const qint32 height = topDown ? -image.height() : image.height();
    QByteArray header = "BM" + littleEndian32(start + quint32(pixels.size())) + littleEndian32(0) +
                        littleEndian32(start) + littleEndian32(40) + littleEndian32(quint32(image.width())) +
                        littleEndian32(quint32(height)) + littleEndian16(1) + littleEndian16(quint16(bits)) +
                        littleEndian32(compression) + littleEndian32(quint32(pixels.size())) + littleEndian32(2835) +
                        littleEndian32(2835) + littleEndian32(0) + littleEndian32(0);
    return header + extra + pixels;
}

// The offset follows the two letters, the file size and a reserved field: 2 + 4 + 4 bytes.
qsizetype pixelsStart(const QByteArray& bmp) { return qFromLittleEndian<quint32>(bmp.constData() + 10); }

} // namespace BmpFixtures
