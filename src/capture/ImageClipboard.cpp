/*
 * Sends PNGs to the pasteboard or a diversion and remembers the last capture's encoding for reuse.
 */
#include "capture/ImageClipboard.h"

#include "capture/ClipboardWriter.h"
#include "document/CaptureDocument.h"

ImageClipboard::ImageClipboard(Pasteboard& pasteboard) : m_pasteboard(pasteboard) {}

void ImageClipboard::writePNG(const QByteArray& png) {
    if (m_diversion)
        m_diversion(png);
    else
        ClipboardWriter::copyImage(png, m_pasteboard);
}

void ImageClipboard::writeCapturePNG(const QByteArray& png, const CaptureDocument& document) {
    // Stored before the write, so the encoding stays available even when the write throws.
    m_encoded = {document.id(), document.revision(), png};
    writePNG(png);
}

QByteArray ImageClipboard::encodedPNG(const CaptureDocument& document) const {
    // Data encoded at revision 3 is not returned at revision 4.
    if (m_encoded.documentID != document.id() || m_encoded.revision != document.revision()) return {};
    return m_encoded.data;
}

void ImageClipboard::divert(std::function<void(const QByteArray& png)> write) { m_diversion = std::move(write); }
