#pragma once

#include "app/BenchmarkEditor.h"
#include "app/CommandTable.h"
#include "app/SaveFirstPrompt.h"
#include "app/editing/EditorSession.h"
#include "document/CaptureFileFormat.h"
#include "document/RenderSnapshot.h"
#include "editor/ColourSampling.h"
#include "editor/SampledColour.h"

#include <QByteArray>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Analytics;
class CaptureDocument;
class CaptureFeedbackController;
class ImageClipboard;
class OperationErrors;
class OperationGate;
class Preferences;

namespace ClipboardReader {
class Cancellation;
}

// What goes into and out of the editor: Open Image…, Paste Image, Copy,
// Save, Save As and the colour tool's copy, and the benchmark's captures.
// Each takes the operation gate and does its encoding, writing, decoding or
// rendering on a worker.
class EditorTransfer : public QObject, public BenchmarkEditor {
public:
    // The long-lived objects it uses; the root owns them.
    struct Shared {
        Analytics& analytics;
        OperationGate& gate;
        Preferences& preferences;
        CaptureFeedbackController& captureFeedback;
        OperationErrors& errors;
        // Copy writes through it, and an unedited capture's PNG comes from it.
        ImageClipboard& clipboard;
    };
    EditorTransfer(EditorSession& session, Shared shared);
    ~EditorTransfer() override;

    // Sets the transfer commands in the command table.
    void addTo(CommandTable& commands);

    // The copy-failure preview: later copies go to a private pasteboard of
    // their own, and the canvas's document is shown as a capture whose
    // clipboard write was refused.
    void installSimulatedCopyRefusal();

    // Open Image… and Paste Image.
    void openImageFile();
    void pasteImage();
    // The longest Paste Image waits for another program to send its image.
    std::chrono::milliseconds clipboardReadDeadline{30'000};
    // The longest an import waits for its image to decode: far longer than
    // the largest image the budget allows takes.
    std::chrono::milliseconds decodeDeadline{20'000};
    // Ends a Paste Image that waits for another program (Escape, Cancel,
    // quit): the read stops at once and the paste ends as cancelled.
    void cancelClipboardRead();
    // Told that an operation was refused because the gate is taken: while
    // a paste waits for the clipboard, the status line says so.
    void explainRefusal();

    // Copy and save. copyDocumentImage gives the started copy's task, or
    // nothing when the copy did not start; callers may leave it running.
    void copyImage();
    void copyCanvasImage();
    std::optional<QCoro::Task<>> copyDocumentImage(bool escape);
    void escapeEditor();
    void saveImage();
    // makeFolder: the path is the default save folder, made when missing.
    void saveDocument(const QString& path, bool isFolder, bool makeFolder);
    void saveAs();
    // Where a save writes: a folder (a new file, never replacing) or a file
    // (replaced); rememberFolder makes the file's folder the save folder.
    struct SaveTarget {
        QString path;
        bool isFolder;
        bool rememberFolder;
        CaptureFileFormat format;
        // Whether a missing folder is made: the default save folder.
        bool makeFolder;
    };

    // Whether the document holds edits that no save has written out.
    bool hasUnsavedEdits() const;
    // Before something the user did not open replaces the document (a
    // benchmark run): with unsaved edits, asks as a sheet of the editor
    // whether to save a PNG first. then runs once the document may go: at
    // once without unsaved edits, on proceed, or once the PNG is saved;
    // Cancel, a cancelled panel or a failed save leave everything as it was.
    void askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) override;
    void showBenchmarkCapture(const QImage& image, std::optional<double> start, const QString& captureID,
                              double captureMs) override;
    void showEditor() override;

    // Copies the colour of the rendered document's pixel at imagePoint.
    void sampleColour(QPointF imagePoint);
    ColourSampling* colourSampling() const { return m_colourSampling; }

private:
    // An open or save panel as a sheet of the editor window.
    QFileDialog* makePanel(QFileDialog::AcceptMode mode);
    // A dialog of the editor window as a sheet, deleted once closed.
    void makeSheet(QDialog& dialog);
    void showPanel(QFileDialog* panel);
    struct SampleRequest {
        QUuid token;
        RenderSnapshot snapshot;
        ColourSampleKey key;
        qint64 changeCount;
        QImage image;
        QPointF point;
    };
    static QCoro::Task<> runSample(QPointer<EditorTransfer> self, SampleRequest request);
    void copySampledColour(const SampledColour& colour, const SampleRequest& request);
    // The canvas document's identity and revision; nothing without one.
    using DocumentState = std::optional<std::pair<QUuid, quint64>>;
    DocumentState documentState() const;
    // What Open Image… says in the status line: "Opening image…" while it
    // reads, then the name of the file it opened.
    struct OpeningStatus {
        QString previous;
        QString fileName;
    };
    // One import of an outside image, from a file or the clipboard.
    struct ImportRequest {
        QUuid token;
        QUuid operation;
        // Reads the encoded image; runs on a worker. A paste's gives
        // nothing once cancelled.
        std::function<QByteArray()> read;
        // Decodes what read gave; runs on a thread of its own.
        std::function<QImage(const QByteArray&)> decode;
        // The analytics source of the new document and the stage of its errors.
        QString source;
        QString stage;
        DocumentState noted;
        // Open Image…'s; none for a paste.
        std::optional<OpeningStatus> status;
        // A paste's, set once the read is to stop; none for Open Image….
        std::shared_ptr<const ClipboardReader::Cancellation> cancellation = nullptr;
    };
    static QCoro::Task<> readImageTask(QPointer<EditorTransfer> self, ImportRequest request);
    // The request's image: read on a worker of Qt's pool, then decoded on a
    // thread that neither a quit nor the end of the program waits for, and
    // given up at decodeDeadline; a null image for a cancelled paste.
    static QCoro::Task<QImage> importedImage(QPointer<EditorTransfer> self, ImportRequest request);
    // Records and shows an import's failure and frees its token.
    void failImport(const ImportRequest& request, const std::exception& error);
    // After a moment's read of another program's clipboard the status line
    // says the paste waits, and the Cancel control shows.
    void showClipboardWait();
    // The read ended: the control goes, and a status line that still says
    // the paste waits shows again what it showed before.
    void endClipboardWait();
    // Encodes snapshot unless png already holds its bytes.
    static QCoro::Task<> runCopy(QPointer<EditorTransfer> self, QUuid token, RenderSnapshot snapshot, QByteArray png,
                                 double start, bool escape, std::shared_ptr<CaptureDocument> document);
    static QCoro::Task<> runSave(QPointer<EditorTransfer> self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                 double start, DocumentState noted);
    // The save chosen in askBeforeReplacing's question.
    void saveBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then);
    static QCoro::Task<> runSaveBeforeReplacing(QPointer<EditorTransfer> self, QUuid token, RenderSnapshot snapshot,
                                                QString path, DocumentState noted, SaveFirstPrompt::Question question,
                                                std::function<void()> then);

    EditorSession& m_session;
    Analytics& m_analytics;
    OperationGate& m_gate;
    Preferences& m_preferences;
    CaptureFeedbackController& m_captureFeedback;
    OperationErrors& m_errors;
    ImageClipboard& m_clipboard;
    QPointer<ColourSampling> m_colourSampling;
    // The paste that reads another program's clipboard: what stops it, and
    // the status line from before it said the paste waits.
    struct ClipboardWait {
        std::shared_ptr<ClipboardReader::Cancellation> cancellation;
        std::optional<QString> statusBefore;
    };
    std::optional<ClipboardWait> m_clipboardWait;
    QTimer m_clipboardWaitNotice;
    // The document and revision the last successful save wrote.
    DocumentState m_saved;
};
