#pragma once

#include <stop_token>

class QByteArray;

// The block structure of a GIF, walked without decoding anything. Qt's GIF
// reader takes a file that ends inside its first image as a whole image, the
// rows it never read left blank, where the other formats' readers fail: a
// 29-byte header promising 5000 × 6000 pixels opens as a blank picture. It
// does the same with an image whose blocks are whole but whose codes end
// before its last pixel, or meet a code its table does not hold.
namespace GifBlocks {

// Whether data is a GIF that ends before the pixel data of its first image
// is complete (its last data block and the empty block that closes it), or
// that holds no image before its end. Anything else, also data that is no
// GIF, is false, left for the decoder to judge.
bool endsInsideFirstImage(const QByteArray& data);

// Whether the codes of a GIF's first image that a decoder can trust stand
// for fewer pixels than its width × height (GifCodes); true also once stop
// is requested. Data that is
// no GIF or that endsInsideFirstImage is false. Takes one pass over the
// image's codes.
bool firstImageCodedShort(const QByteArray& data, const std::stop_token& stop);

} // namespace GifBlocks
