/*
 * Hands PNG data or plain text to a pasteboard and turns a refused write into an exception
 * specific to what was refused.
 */
#include "capture/ClipboardWriter.h"

#include "document/CategorizedOperationError.h"
#include "platform/Pasteboard.h"

#include <QMimeData>

namespace ClipboardWriter {

void copyImage(const QByteArray& pngData, Pasteboard& pasteboard) {
    if (!pasteboard.writePNG(pngData)) throw CategorizedOperationError::imageRefused();
}

void copyText(const QString& text, Pasteboard& pasteboard) {
    auto* item = new QMimeData;
    item->setText(text);
    if (!pasteboard.write(item)) throw CategorizedOperationError::textRefused();
}

void copyColour(const QString& text, Pasteboard& pasteboard, qint64 expectedChangeCount) {
    // Compared before anything is written: with 7 expected and 8 found, this throws and the
    // pasteboard is not touched.
    if (pasteboard.changeCount() != expectedChangeCount)
        throw CategorizedOperationError::clipboardChangedWhileSampling();
    auto* item = new QMimeData;
    item->setText(text);
    if (!pasteboard.write(item)) throw CategorizedOperationError::colourRefused();
}

} // namespace ClipboardWriter
