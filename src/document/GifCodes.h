#pragma once

#include <QtGlobal>

#include <stop_token>

class QByteArray;

// The LZW code stream of one GIF image, walked as an LZW decoder walks it but
// without making a pixel: Qt's decoder shows the pixels that the codes of an
// image do not reach as blank rows, where they end early in a file whose
// blocks are whole; a code its table does not hold ends what a decoder can
// trust, and Qt's shows blank or wrong pixels from there on.
namespace GifCodes {

// How many pixels the codes in the data sub-blocks starting at `at` stand
// for, read with the image's minimum code size, up to the end code, the
// empty sub-block, the end of data or the first code the table does not
// hold (after a clear code anything but a literal, later anything past the
// next entry), whichever comes first; counting stops once enough are
// reached, and short once stop is requested. A minimum code size over 12,
// which the decoder refuses, stands for no pixel. Each code costs a few
// steps, so the walk is bounded by the data's size.
qint64 pixelsCoded(const QByteArray& data, qsizetype at, int minimumCodeSize, qint64 enough,
                   const std::stop_token& stop);

} // namespace GifCodes
