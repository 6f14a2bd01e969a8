#pragma once

#include "analytics/AnalyticsField.h"
#include "app/editing/DocumentState.h"
#include "app/editing/EditorTransferServices.h"
#include "document/CaptureFileFormat.h"
#include "document/RenderSnapshot.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CaptureDocument;
class EditorSession;

// Copy, Save and Save As of the document shown, and the copy-failure
// preview. Each takes the operation gate and encodes on a worker; a save
// writes off the main thread within a bound (capture/SaveFolder), as the
// folder may not answer. The last save's document and revision tell whether
// edits are unsaved.
class EditorExport : public QObject {
public:
    EditorExport(EditorSession& session, const EditorTransferServices& services);

    // The copy-failure preview: later copies go to a private pasteboard of
    // their own, and the canvas's document is shown as a capture whose
    // clipboard write was refused.
    void installSimulatedCopyRefusal();

    // Copy and save. copyDocumentImage gives the started copy's task, or
    // nothing when the copy did not start; callers may leave it running.
    void copyImage();
    void copyCanvasImage();
    std::optional<QCoro::Task<>> copyDocumentImage(bool escape);
    void saveImage();
    // Saves a new file into folder once a look off the main thread has found
    // it there; makeFolder: it is the default save folder, made when missing.
    void saveDocument(const QString& folder, bool makeFolder);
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
    // A save of another's wrote the document as it was then.
    void noteSaved(DocumentState saved) { m_saved = saved; }

private:
    // Encodes snapshot unless png already holds its bytes.
    static QCoro::Task<> runCopy(EditorExport* self, QUuid token, RenderSnapshot snapshot, QByteArray png, double start,
                                 bool escape, std::shared_ptr<CaptureDocument> document);
    // A folder that is gone or does not answer is named before the export
    // is recorded, as a folder that cannot be read is.
    static QCoro::Task<> runFolderSave(EditorExport* self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                       AnalyticsProperties properties, double start, DocumentState noted);
    static QCoro::Task<> runSave(EditorExport* self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                 double start, DocumentState noted);
    QCoro::Task<> showSavePanel(QUuid token, RenderSnapshot snapshot, CaptureFileFormat format, DocumentState noted);

    EditorSession& m_session;
    Analytics& m_analytics;
    OperationGate& m_gate;
    Preferences& m_preferences;
    CaptureFeedbackController& m_captureFeedback;
    OperationErrors& m_errors;
    ImageClipboard& m_clipboard;
    // The document and revision the last successful save wrote.
    DocumentState m_saved;
};
