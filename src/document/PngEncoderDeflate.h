#pragma once

#include <QByteArray>

// Joining whole-buffer deflate streams into one: a compressor that only makes
// complete streams ends each with a final block, after which a decoder stops.
namespace PngEncoderDeflate {

// Rewrites the complete raw deflate stream that fills `data` from `start` to
// its end so that another stream may follow it directly: its last block no
// longer ends the stream, and an empty stored block brings it to a byte
// boundary. Decoded, the stream gives the same bytes as before. False, with
// `data` unchanged, when those bytes are not one complete deflate stream.
bool letAnotherFollow(QByteArray& data, qsizetype start);

} // namespace PngEncoderDeflate
