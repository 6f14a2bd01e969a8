#include "document/GifBlocks.h"

#include <QByteArray>

namespace GifBlocks {

namespace {

// The size of a colour table that a packed field announces (bit 7 set:
// 2^(n+1) entries of three bytes, n its low three bits).
qsizetype colourTable(unsigned char packed) { return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0; }

} // namespace

bool endsInsideFirstImage(const QByteArray& data) {
    if (!data.startsWith("GIF87a") && !data.startsWith("GIF89a")) return false;
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(data.at(at)); };
    // Header and logical screen descriptor, then the global colour table.
    qsizetype at = 13;
    if (data.size() < at) return true;
    at += colourTable(byte(10));
    // Skips data sub-blocks up to and past the empty one that closes them;
    // false when data ends first.
    const auto skipSubBlocks = [&] {
        while (at < data.size()) {
            const qsizetype length = byte(at);
            at += 1 + length;
            if (length == 0) return true;
        }
        return false;
    };
    while (at < data.size()) {
        switch (byte(at)) {
        case 0x21: // extension: its label, then its sub-blocks
            at += 2;
            if (!skipSubBlocks()) return true;
            break;
        case 0x2C: { // image descriptor, local colour table, LZW code size
            if (data.size() < at + 10) return true;
            at += 10 + colourTable(byte(at + 9)) + 1;
            return !skipSubBlocks();
        }
        case 0x3B: // the trailer, before any image
            return true;
        default: // a damaged block: the decoder judges it
            return false;
        }
    }
    return true;
}

} // namespace GifBlocks
