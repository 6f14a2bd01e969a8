#pragma once

#include <QSize>

#include <memory>
#include <stop_token>

class QByteArray;
class QImage;

// A JPEG decoded by libjpeg itself. Qt's reader keeps to itself what the
// decoder says of damaged data (a bad Huffman code, a scan that ends before
// its last block) and shows the blocks it could not decode as flat grey;
// here such a report ends the decode. Stray bytes between segments, which
// the decoder skips, and scans that repeat a refinement are no damage. A
// decode reads 64 bytes at a time and fails at its next read once stop is
// requested: a scan of a dozen bytes can cost a pass over every block of
// the image, and the decoder comes back to its input only between reads.
// Only the EXIF and colour profile segments are kept; comments and other
// application segments are skipped unread.
class JpegDecoder {
public:
    // Reads the header of data, which must outlive the decoder. Throws
    // ImageBudget::NotSupported (no image) when it is no JPEG the decoder
    // can read or its header is damaged or cut.
    JpegDecoder(const QByteArray& data, std::stop_token stop);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // The pixel size as stored.
    QSize size() const;

    // The image, turned upright by its EXIF orientation, in
    // Format_ARGB32_Premultiplied with the colour space of its profile (none
    // without one); CMYK as Adobe's applications store it, inverted. Throws
    // ImageBudget::notDecoded for damaged data, a stop or anything else the
    // decoder fails on. Once only.
    QImage read();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
