#pragma once

#include <QByteArray>
#include <QByteArrayView>

// zlib's own decoder, as the independent reader of what our encoders write.
namespace ZlibInflate {

struct Result {
    QByteArray data;
    bool complete = false;  // the stream's end was reached and its check matched
    qsizetype leftOver = 0; // input bytes after the stream's end
};

// Decodes `input`: a zlib stream with windowBits 15, raw deflate with -15.
Result inflate(QByteArrayView input, int windowBits);

} // namespace ZlibInflate
