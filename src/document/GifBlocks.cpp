#include "document/GifBlocks.h"

#include "document/GifCodes.h"

#include <QByteArray>
#include <QtEndian>

namespace GifBlocks {

namespace {

// The size of a colour table that a packed field announces (bit 7 set:
// 2^(n+1) entries of three bytes, n its low three bits).
qsizetype colourTable(unsigned char packed) { return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0; }

unsigned char byteAt(const QByteArray& data, qsizetype at) { return static_cast<unsigned char>(data.at(at)); }

// Skips data sub-blocks from at up to and past the empty one that closes
// them; false when data ends first.
bool skipSubBlocks(const QByteArray& data, qsizetype& at) {
    while (at < data.size()) {
        const qsizetype length = byteAt(data, at);
        at += 1 + length;
        if (length == 0) return true;
    }
    return false;
}

// What comes first after a GIF's header: its first image, at an image
// descriptor; no image (data or the trailer ends the file first); or a
// damaged block, which the decoder judges.
enum class Found { image, noImage, damaged };

// Walks a GIF from its header to the first image descriptor, leaving at there.
Found firstImage(const QByteArray& data, qsizetype& at) {
    // Header and logical screen descriptor, then the global colour table.
    at = 13;
    if (data.size() < at) return Found::noImage;
    at += colourTable(byteAt(data, 10));
    while (at < data.size()) {
        switch (byteAt(data, at)) {
        case 0x21: // extension: its label, then its sub-blocks
            at += 2;
            if (!skipSubBlocks(data, at)) return Found::noImage;
            break;
        case 0x2C:
            return Found::image;
        case 0x3B: // the trailer, before any image
            return Found::noImage;
        default:
            return Found::damaged;
        }
    }
    return Found::noImage;
}

bool isGif(const QByteArray& data) { return data.startsWith("GIF87a") || data.startsWith("GIF89a"); }

} // namespace

bool endsInsideFirstImage(const QByteArray& data) {
    if (!isGif(data)) return false;
    qsizetype at = 0;
    switch (firstImage(data, at)) {
    case Found::noImage:
        return true;
    case Found::damaged:
        return false;
    case Found::image:
        break;
    }
    // Image descriptor, local colour table, LZW code size, then the pixel data.
    if (data.size() < at + 10) return true;
    at += 10 + colourTable(byteAt(data, at + 9)) + 1;
    return !skipSubBlocks(data, at);
}

bool firstImageCodedShort(const QByteArray& data, const std::stop_token& stop) {
    qsizetype at = 0;
    if (!isGif(data) || firstImage(data, at) != Found::image || data.size() < at + 10) return false;
    const qint64 pixels = qint64(qFromLittleEndian<quint16>(data.constData() + at + 5)) *
                          qFromLittleEndian<quint16>(data.constData() + at + 7);
    const qsizetype codeSize = at + 10 + colourTable(byteAt(data, at + 9));
    if (codeSize >= data.size()) return false;
    return GifCodes::pixelsCoded(data, codeSize + 1, byteAt(data, codeSize), pixels, stop) < pixels;
}

} // namespace GifBlocks
