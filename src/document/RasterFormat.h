#pragma once

#include <QByteArray>

#include <optional>

// The raster formats an import reads, told by their first bytes. A file's
// name or a clipboard's type may claim anything, and Qt's reader, left to
// judge the content, picks whichever plugin says it can read it: a drawing's
// or a document's too, whose rendering has no bound.
namespace RasterFormat {

// The Qt format of the image data starts with: "png", "jpeg", "gif", "bmp",
// "tiff", "webp" or "heic"; nothing for anything else.
std::optional<QByteArray> of(const QByteArray& data);

} // namespace RasterFormat
