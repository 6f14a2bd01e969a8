/*
 * Makes JPEG data in memory, partly straight from an encoder and partly by cutting, overwriting or
 * repeating bytes of an encoded file. The edits rest on segmentEnd(), which steps from one marker
 * to the next, so positions are found by parsing rather than fixed in advance. Where Qt cannot
 * write the picture or no suitable place is found, the result is an empty array, which a caller
 * has to check for.
 */
#include "JpegFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>

namespace JpegFixtures {

namespace {

// Where the segment or scan at `at` ends: a scan's coded data runs to the
// next marker that is neither a stuffed 0xff nor a restart marker.
qsizetype segmentEnd(const QByteArray& jpeg, qsizetype at) {
    // The big-endian length counts its own two bytes but not the marker: 00 10 at offset 2 gives 2
    // + 2 + 16 = 20. The four bytes from `at` must exist.
    const qsizetype length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
    qsizetype end = at + 2 + length;
    if (quint8(jpeg[at + 1]) != 0xda) return end;
    // A scan's length covers only its header, so the data behind it has to be searched. If no
    // marker follows, the search stops at the last byte.
    for (; end + 1 < jpeg.size(); ++end) {
        const quint8 next = quint8(jpeg[end + 1]);
        if (quint8(jpeg[end]) == 0xff && next != 0 && (next < 0xd0 || next > 0xd7)) break;
    }
    return end;
}

// Where the coded data of jpeg's first scan starts and ends.
std::pair<qsizetype, qsizetype> firstScan(const QByteArray& jpeg) {
    // Skips the two bytes of the start marker, which has no length field.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at + 1]) != 0xda)
        at = segmentEnd(jpeg, at);
    if (at + 4 > jpeg.size()) return {-1, -1};
    const qsizetype start = at + 2 + ((quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]));
    return {start, segmentEnd(jpeg, at)};
}

} // namespace

QByteArray textured(int width, int height, bool progressive) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 7;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1'103'515'245u + 12'345u;
            // The top five bits give a grain of 0 to 31. With the fixed seed, the same size gives
            // the same pixels on each run.
            const int grain = int(noise >> 27);
            line[x] = qRgb((x * 255 / width + grain) % 256, (y * 255 / height + grain) % 256, (x + y + grain) % 256);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) return {};
    return jpeg;
}

QByteArray cmyk(int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be set before the compressor is created. Its standard handler ends
    // the process on a fatal error, so the calls below return no status to check.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows, so `out` and `size` are
    // final only after jpeg_finish_compress(), and the buffer is ours to free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Derives the file's colour space from in_color_space, which must therefore be set already;
    // the quality comes later because this call resets it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Inverted: 255 is no ink. Cyan, magenta, yellow and grey quadrants.
    const std::array<std::array<JSAMPLE, 4>, 4> quadrants{
        {{0, 255, 255, 230}, {255, 0, 255, 200}, {255, 255, 0, 170}, {255, 255, 255, 120}}};
    std::vector<JSAMPLE> row(std::size_t(width) * 4);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            // The lower half adds 2 and the right half 1: in an 8 by 8 image, x = 5 and y = 6 pick
            // entry 3, the grey.
            const auto& ink = quadrants[std::size_t((y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1))];
            std::copy(ink.begin(), ink.end(), row.begin() + x * 4);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return jpeg;
}

QByteArray withDamagedScan(const QByteArray& jpeg, int count) {
    const auto [start, end] = firstScan(jpeg);
    if (start < 0) return {};
    qsizetype at = (start + end) / 2;
    // Not inside a stuffed pair.
    while (quint8(jpeg[at - 1]) == 0xff)
        ++at;
    if (at + count > end) return {};
    // A stuffed pair reads as data, so the damage adds no marker and the file keeps its length. A
    // count of 5 gives two pairs and 0x7f; neither ending can form a marker with the byte after
    // it.
    QByteArray damage = QByteArray("\xff\x00", 2).repeated(count / 2);
    if (count % 2 != 0) damage += '\x7f';
    return jpeg.left(at) + damage + jpeg.mid(at + count);
}

QByteArray withScanEndingEarly(const QByteArray& jpeg) {
    const auto [start, end] = firstScan(jpeg);
    if (start < 0) return {};
    qsizetype at = (start + end) / 2;
    // Cutting behind a 0xff would part it from its stuffed zero, so the cut moves on. Later scans
    // are dropped with the rest.
    while (quint8(jpeg[at - 1]) == 0xff)
        ++at;
    if (at >= end) return {};
    return jpeg.left(at) + QByteArray("\xff\xd9", 2);
}

QByteArray slowToDecode(int side, int repeats) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image)) return {};
    // The segments after the start marker, up to the end marker.
    qsizetype lastScan = -1;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at + 1]) != 0xd9) {
        // Overwritten at each scan, so the last one stays; progressive writing gives the file
        // several.
        if (quint8(jpeg[at + 1]) == 0xda) lastScan = at;
        at = segmentEnd(jpeg, at);
    }
    if (lastScan < 0) return {};
    const QByteArray scan = jpeg.mid(lastScan, at - lastScan);
    // The copies go before the end marker, in addition to the scan already there: 3 repeats leave
    // four in a row. A plain colour keeps each small, though the decoder has to work through them
    // all.
    return jpeg.left(at) + scan.repeated(repeats) + jpeg.mid(at);
}

QByteArray segments(quint8 marker, int count, int bytes) {
    // The length field includes itself: 300 bytes of filling are written as 302, or 01 2e. It has
    // 16 bits, so `bytes` may be at most 65533.
    const QByteArray segment = QByteArray(1, '\xff') + char(marker) + char((bytes + 2) >> 8) +
                               char((bytes + 2) & 0xff) + QByteArray(bytes, 'm');
    return segment.repeated(count);
}

QByteArray withInserted(const QByteArray& inserted, Place place) {
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG")) return {};
    // Qt writes the JFIF segment (APP0) first.
    const qsizetype at = place == Place::afterStartMarker ? 2 : segmentEnd(jpeg, 2);
    // Both places lie between whole segments, and JPEG segments hold no file offsets that the
    // shift would upset. The inserted bytes are not checked.
    return jpeg.left(at) + inserted + jpeg.mid(at);
}

QByteArray withSegments(quint8 marker, int count, int bytes) {
    return withInserted(segments(marker, count, bytes), Place::afterStartMarker);
}

} // namespace JpegFixtures
