#pragma once

#include <QByteArray>
#include <QColor>

// Hand-made PNG files for import tests and benchmarks: files whose
// compressed data goes beyond what their image needs.
namespace PngFixtures {

// The colour of every pixel of the images made here.
inline const QColor pixelColour(40, 90, 200);

// One chunk: length, type, data and CRC.
QByteArray chunk(const char* type, const QByteArray& data);

// The bytes of filtered rows (a filter-type byte, then the pixels) of a
// width × height 8-bit RGBA image, whole or in its seven interlace passes.
qint64 filteredRowBytes(int width, int height, bool interlaced);

// A width × height 8-bit RGBA PNG of pixelColour whose pixel stream carries
// extraBytes zero bytes after the image's rows.
QByteArray withExtraPixelData(int width, int height, bool interlaced, qint64 extraBytes);

// A width × height 8-bit RGBA PNG whose pixel stream is mebibytes MiB of
// zeros (rows of transparent black, then more zeros): about 1 KiB of file per
// MiB, made without ever holding the zeros.
QByteArray withZeroFlood(int width, int height, int mebibytes);

// A 1 × 1 PNG of pixelColour carrying count chunks of compressed text of the
// given type ("zTXt" or "iTXt"), each inflating to textBytes.
QByteArray withCompressedText(const char* type, int count, qint64 textBytes);

// A 1 × 1 PNG of pixelColour carrying count chunks of plain text of the
// given type ("tEXt", or "iTXt" uncompressed), each textBytes of text.
QByteArray withPlainText(const char* type, int count, qint64 textBytes);

} // namespace PngFixtures
