#pragma once

class QByteArray;

// The chunk layout of a PNG file. The decoder takes a chunk's declared length
// at its word and allocates it before it finds the file shorter, so a file of
// a few dozen bytes can cost gigabytes and seconds.
namespace PngChunks {

// Whether data is a PNG one of whose chunks after the first, up to the end
// chunk, declares more bytes than the file has left. A cut first chunk (the
// header) is left to the decoder, which refuses it without allocating it, as
// it does anything that is not a PNG.
bool runsPastEnd(const QByteArray& data);

} // namespace PngChunks
