#pragma once

class QByteArray;

// The pixel data of a BMP file, measured against what its header lays out.
// Qt's BMP reader takes a file that ends before its last row as a whole
// image, the rows it never read left black: a photo cut at half its bytes
// opens with its lower half gone.
namespace BmpPixels {

// Whether data is a BMP whose pixel data ends before its last row: rows of
// width × bit count bits, each padded to 4 bytes, from where the header
// says the pixels start; a run-length coded one (RLE8, RLE4) whose codes end
// before its end-of-bitmap code and its last row. Anything else, also data
// that is no BMP or whose header the decoder refuses, is false, left for
// the decoder to judge. Takes one pass over a run-length coded image's codes.
bool cutShort(const QByteArray& data);

} // namespace BmpPixels
