#pragma once

#include <QByteArray>
#include <QUuid>

#include <functional>

class CaptureDocument;
class Pasteboard;

// The one writer of the application's PNG copies: a capture's delivery and
// the editor's Copy both put their bytes on the clipboard here, and a check
// suite or a launch mode that wants them elsewhere (a file, an observer, a
// refusal) diverts them here and nowhere else. It keeps the bytes of the
// last capture it was given, so a copy of that document unedited does not
// encode again. Main thread only.
class ImageClipboard {
public:
    explicit ImageClipboard(Pasteboard& pasteboard);

    ImageClipboard(const ImageClipboard&) = delete;
    ImageClipboard& operator=(const ImageClipboard&) = delete;

    // Where undiverted writes go; a delivery waits there for an eager reader.
    Pasteboard& pasteboard() const { return m_pasteboard; }

    // Replaces the clipboard's contents by png. Throws
    // CategorizedOperationError when the pasteboard refuses, or what a
    // diversion throws.
    void writePNG(const QByteArray& png);
    // A capture's PNG of document at its revision: kept, then written.
    void writeCapturePNG(const QByteArray& png, const CaptureDocument& document);
    // The bytes writeCapturePNG last took for this document at this
    // revision; empty otherwise.
    QByteArray encodedPNG(const CaptureDocument& document) const;

    // Later writes go to write instead of the pasteboard, for the rest of
    // the run.
    void divert(std::function<void(const QByteArray& png)> write);

private:
    Pasteboard& m_pasteboard;
    std::function<void(const QByteArray& png)> m_diversion;
    struct Encoded {
        QUuid documentID;
        quint64 revision = 0;
        QByteArray data;
    };
    Encoded m_encoded;
};
