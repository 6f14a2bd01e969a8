#pragma once

#include "app/editing/DocumentState.h"
#include "app/editing/EditorStatusLine.h"
#include "app/editing/EditorTransferServices.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class EditorSession;
class ImageClipboard;

namespace ClipboardReader {
class Cancellation;
}

// Open Image… and Paste Image: an outside image as a new document. Each
// takes the operation gate, reads on a worker and decodes on a thread of
// its own; a paste that waits for another program says so and can be
// cancelled.
class EditorImport : public QObject {
public:
    EditorImport(EditorSession& session, const EditorTransferServices& services);
    ~EditorImport() override;

    void openImageFile();
    void pasteImage();
    // The longest Paste Image waits for another program to send its image.
    std::chrono::milliseconds clipboardReadDeadline{30'000};
    // The longest an import waits for its image to decode: far longer than
    // the largest image the budget allows takes.
    std::chrono::milliseconds decodeDeadline{20'000};
    // A Paste Image reads another program's clipboard.
    bool readsClipboard() const { return m_clipboardWait.has_value(); }
    // Ends a Paste Image that waits for another program (Escape, Cancel,
    // quit): the read stops at once and the paste ends as cancelled.
    void cancelClipboardRead();
    // Told that an operation was refused because the gate is taken: while
    // a paste waits for the clipboard, the status line says so.
    void explainRefusal();

private:
    // What Open Image… says in the status line: that it opens while it
    // reads, then the name of the file it opened.
    struct OpeningStatus {
        EditorStatusLine::Shown previous;
        QString fileName;
    };
    // One import of an outside image, from a file or the clipboard.
    struct ImportRequest {
        QUuid token;
        QUuid operation;
        // Reads the encoded image; runs on a worker. A paste's gives
        // nothing once cancelled.
        std::function<QByteArray()> read;
        // Decodes what read gave, until told to stop; runs on a thread of
        // its own.
        std::function<QImage(const QByteArray&, std::stop_token)> decode;
        // The analytics source of the new document and the stage of its errors.
        QString source;
        QString stage;
        DocumentState noted;
        // Open Image…'s; none for a paste.
        std::optional<OpeningStatus> status;
        // A paste's, set once the read is to stop; none for Open Image….
        std::shared_ptr<const ClipboardReader::Cancellation> cancellation = nullptr;
        // Open Image…'s: the file's folder, read within the save folder's
        // bounds (capture/SaveFolder); none for a paste.
        std::optional<QString> folder = std::nullopt;
    };
    // Open Image…'s panel, then the chosen file's import.
    QCoro::Task<> openChosenFile(QUuid operation);
    static QCoro::Task<> readImageTask(EditorImport* self, ImportRequest request);
    // The request's image: read on a worker of Qt's pool (a file on a thread
    // of its own within SaveFolder::writeBound), then decoded on a
    // thread that neither a quit nor the end of the program waits for, and
    // given up at decodeDeadline, once the thread of a decode given up
    // before has ended (within decodeDeadline too); a null image for a
    // cancelled paste.
    static QCoro::Task<QImage> importedImage(EditorImport* self, ImportRequest request);
    // Records and shows an import's failure and frees its token.
    void failImport(const ImportRequest& request, const std::exception& error);
    // After a moment's read of another program's clipboard the status line
    // says the paste waits, and the Cancel control shows.
    void showClipboardWait();
    // The read ended: the control goes, and a status line that still says
    // the paste waits shows again what it showed before.
    void endClipboardWait();

    EditorSession& m_session;
    Analytics& m_analytics;
    OperationGate& m_gate;
    OperationErrors& m_errors;
    ImageClipboard& m_clipboard;
    // The paste that reads another program's clipboard: what stops it, and
    // the status line from before it said the paste waits.
    struct ClipboardWait {
        std::shared_ptr<ClipboardReader::Cancellation> cancellation;
        std::optional<EditorStatusLine::Shown> statusBefore;
    };
    std::optional<ClipboardWait> m_clipboardWait;
    QTimer m_clipboardWaitNotice;
    // The end of the last decode's thread, which outlives its import when
    // the decode is given up.
    QFuture<void> m_decodeEnd;
};
