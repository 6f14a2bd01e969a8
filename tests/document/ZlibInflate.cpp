/*
 * Decodes a block of zlib or raw deflate data in one call, growing the output in steps of 256 KiB
 * until zlib reports the end or cannot go on.
 */
#include "ZlibInflate.h"

#include <zlib.h>

namespace ZlibInflate {

Result inflate(QByteArrayView input, int windowBits) {
    Result result;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return result;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype start = result.data.size();
        result.data.resize(start + 256 * 1024);
        // Set again in each round, because resizing may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(result.data.data() + start);
        stream.avail_out = 256 * 1024;
        status = ::inflate(&stream, Z_NO_FLUSH);
        result.data.resize(result.data.size() - qsizetype(stream.avail_out));
        // Input used up before the end: the stream is cut short.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) break;
    }
    // Damaged and cut short input both leave this false, with the bytes decoded so far kept in
    // data.
    result.complete = status == Z_STREAM_END;
    result.leftOver = qsizetype(stream.avail_in);
    inflateEnd(&stream);
    return result;
}

} // namespace ZlibInflate
