#pragma once

#include "document/LabError.h"

#include <QtGlobal>

#include <stop_token>

class QByteArray;
class QImage;

// Size limits every image the system makes or reads must keep.
struct ImageBudget {
    static constexpr qint64 maxPixels = 32'000'000;
    static constexpr qint64 maxFileBytes = 134'217'728;
    // The most decoding may allocate at once, in MiB, the image decoders' own
    // cap: room for the largest image the pixel budget allows at 8 bytes per
    // pixel (16-bit formats).
    static constexpr int decodeAllocationMiB = int((maxPixels * 8 >> 20) + 1);
    // The most a file may carry besides its pixels that the decoder keeps:
    // texts, colour profile, EXIF.
    static constexpr qint64 maxMetadataBytes = 16 * 1024 * 1024;

    // Throws LabError with the too-large sentence unless 1 <= width, 1 <= height
    // and width * height <= maxPixels.
    static void validate(qint64 width, qint64 height);

    // Decodes the first image of an encoded file or pasted data, turned
    // upright by its orientation, in Format_ARGB32_Premultiplied, without the
    // texts of a PNG (DecoderInput) or the comments of a JPEG, which our own
    // layer over libjpeg decodes (JpegDecoder). Reads only the raster formats
    // its first bytes name (RasterFormat), anything else being no image.
    // Refuses more than maxFileBytes and any declared pixel size over the
    // budget (a GIF's logical screen too) before decoding a pixel, a PNG
    // whose chunks run past its end (PngChunks) and one that would inflate
    // far beyond its image (PngInflation), a JPEG or GIF cut short
    // (JpegSegments, GifBlocks), and metadata over maxMetadataBytes; once
    // the size is known, a GIF whose first image's codes end before its last
    // pixel or meet a code its table does not hold (GifBlocks) and a BMP
    // whose pixels end before its last row (BmpPixels); while decoding, a
    // JPEG whose decoder reports damaged coded data. Once stop is requested
    // the decoder's reads fail and the decode ends with notDecoded. Throws
    // LabError. Blocking; runs on any thread.
    static QImage decodeImage(const QByteArray& data, std::stop_token stop = {});

    // decodeImage's refusal of data over maxFileBytes or that is no image:
    // one sentence for both, and which of the two it was.
    class NotSupported : public LabError {
    public:
        enum class Reason { tooLarge, noImage };
        explicit NotSupported(Reason reason);
        Reason reason() const { return m_reason; }

    private:
        Reason m_reason;
    };
    // decodeImage's refusal of data whose pixels do not decode.
    static LabError notDecoded();
    // decodeImage's refusals of an image whose texts, or whose metadata of
    // other kinds, pass maxMetadataBytes.
    static LabError textTooLarge();
    static LabError metadataTooLarge();
};
