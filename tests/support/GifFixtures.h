#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

// Hand-made GIF files for import tests, since Qt cannot write GIF: an LZW
// encoder and the blocks around its codes.
namespace GifFixtures {

// Where the codes that codes() writes depart from a plain encoder's.
struct Coding {
    // Whether a clear code follows once the table is full; otherwise the
    // codes go on over the full table, as encoders may.
    bool clearWhenFull = true;
    // Which code after the first clear code (0 the first) is written in
    // place of its own as the decoder's next free entry plus beyondNext
    // (which must fit its code size); -1 for none.
    int replaced = -1;
    int beyondNext = 1;
};

// The LZW code stream of colour indices as an encoder writes it: a clear
// code, the codes of the longest strings in the table (a clear code again
// whenever it is full, unless coding says otherwise), the end code; then
// the codes of afterEnd, which a decoder never reads, and their end code.
QByteArray codes(int minimumCodeSize, const QByteArray& indices, const QByteArray& afterEnd = {},
                 const Coding& coding = {});

// The colour indices of an image's rows in the order a GIF stores them:
// row by row, or in the four passes of an interlaced image.
QByteArray stored(const QImage& indexed, bool interlaced);

// A GIF89a of one image of the indexed image's size and colour table (of
// 2^minimumCodeSize colours) with the given codes in data sub-blocks of 255
// bytes, then the trailer.
QByteArray gif(const QImage& indexed, int minimumCodeSize, bool interlaced, const QByteArray& codes);

} // namespace GifFixtures
