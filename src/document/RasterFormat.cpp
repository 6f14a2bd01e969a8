#include "document/RasterFormat.h"

#include <QByteArrayList>

namespace RasterFormat {

std::optional<QByteArray> of(const QByteArray& data) {
    if (data.startsWith("\x89PNG\r\n\x1a\n")) return QByteArray("png");
    // The JPEG decoder skips stray bytes between the start marker and the next.
    if (data.startsWith("\xff\xd8")) return QByteArray("jpeg");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return QByteArray("gif");
    if (data.startsWith("BM")) return QByteArray("bmp");
    if (data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4))) return QByteArray("tiff");
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") return QByteArray("webp");
    // An ISO media file whose brand is one of HEIF's for still images.
    static const QByteArrayList heifBrands{"heic", "heix", "heim", "heis", "mif1"};
    if (data.mid(4, 4) == "ftyp" && heifBrands.contains(data.mid(8, 4))) return QByteArray("heic");
    return std::nullopt;
}

} // namespace RasterFormat
