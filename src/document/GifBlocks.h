#pragma once

class QByteArray;

// The block structure of a GIF, walked without decoding anything. Qt's GIF
// reader takes a file that ends inside its first image as a whole image, the
// rows it never read left blank, where the other formats' readers fail: a
// 29-byte header promising 5000 × 6000 pixels opens as a blank picture.
namespace GifBlocks {

// Whether data is a GIF that ends before the pixel data of its first image
// is complete (its last data block and the empty block that closes it), or
// that holds no image before its end. Anything else, also data that is no
// GIF, is false, left for the decoder to judge.
bool endsInsideFirstImage(const QByteArray& data);

} // namespace GifBlocks
