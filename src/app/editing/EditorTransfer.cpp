/*
 * Joins the import, export, sampling and save-first parts into one object and routes commands,
 * Escape and benchmark requests to them. The work is done in the parts; what is decided here is
 * the order in which Escape tries its choices.
 */
#include "app/editing/EditorTransfer.h"

#include "app/editing/EditorSession.h"
#include "settings/Preferences.h"

// m_saveFirst is given m_exports, so m_exports must stay declared before it: members are built in
// declaration order.
EditorTransfer::EditorTransfer(EditorSession& session, const Shared& shared)
    : m_session(session), m_preferences(shared.preferences), m_imports(session, shared), m_exports(session, shared),
      m_sampling(session, shared), m_saveFirst(session, m_exports, shared) {}

void EditorTransfer::addTo(CommandTable& commands) {
    // Turns a part and one of its methods into a table entry that ignores the sender. The entry
    // holds a plain pointer to the part, so it must not run once this object is gone.
    const auto command = []<class Part>(Part* part, void (Part::*member)()) {
        return [part, member](QObject*) { (part->*member)(); };
    };
    commands.set(Command::copyImage, command(&m_exports, &EditorExport::copyImage));
    commands.set(Command::copyCanvasImage, command(&m_exports, &EditorExport::copyCanvasImage));
    commands.set(Command::saveImage, command(&m_exports, &EditorExport::saveImage));
    commands.set(Command::saveAs, command(&m_exports, &EditorExport::saveAs));
    commands.set(Command::openImageFile, command(&m_imports, &EditorImport::openImageFile));
    commands.set(Command::pasteImage, command(&m_imports, &EditorImport::pasteImage));
    commands.set(Command::cancelClipboardRead, command(&m_imports, &EditorImport::cancelClipboardRead));
}

void EditorTransfer::escapeEditor() {
    // Comes before the idle test, so a waiting paste can be stopped while the session is busy; the
    // editor then stays open.
    if (m_imports.readsClipboard()) {
        m_imports.cancelClipboardRead();
        return;
    }
    if (!m_session.idle()) return;
    if (m_preferences.copyOnEscape() && m_session.canvas()->document()) {
        // This path returns without hiding the window itself.
        m_exports.copyDocumentImage(true);
        return;
    }
    if (m_session.editor()) m_session.editor()->hide();
}

void EditorTransfer::askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) {
    m_saveFirst.askBeforeReplacing(question, std::move(then));
}

void EditorTransfer::showBenchmarkCapture(const QImage& image, std::optional<double> start, const QString& captureID,
                                          double captureMs) {
    m_session.openInEditor(image, QStringLiteral("fixture"));
    m_session.presentEditor(start, captureID, captureMs);
}

void EditorTransfer::showEditor() { m_session.showEditorWindow(); }
