#pragma once

#include <QByteArray>
#include <QString>

class Pasteboard;

// Puts images (as PNG only) and colour texts on a pasteboard.
namespace ClipboardWriter {

// Replaces the pasteboard's contents by one item carrying pngData as
// "image/png" and nothing else. A capture or Copy the user asked for always
// replaces what the clipboard held. Throws CategorizedOperationError when the
// pasteboard refuses.
void copyImage(const QByteArray& pngData, Pasteboard& pasteboard);

// Replaces the pasteboard's contents by text as plain text. Throws
// CategorizedOperationError when the pasteboard refuses.
void copyText(const QString& text, Pasteboard& pasteboard);

// Writes text as the pasteboard's plain text, but only while its change count
// still equals expectedChangeCount (read when the user started sampling);
// otherwise throws CategorizedOperationError (clipboardChanged) and leaves the
// newer content alone.
void copyColour(const QString& text, Pasteboard& pasteboard, qint64 expectedChangeCount);

} // namespace ClipboardWriter
