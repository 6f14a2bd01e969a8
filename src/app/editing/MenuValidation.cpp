/*
 * Decides from the session's state which menu and toolbar items are enabled, and sets titles,
 * check marks and visibility on the way. validateAll puts the shell's menu items through
 * validateItem, then has the toolbar validate its visible ones. validateItem is a chain of early
 * returns, so the order of its tests is their precedence: focused inline text comes before an
 * attached sheet, and the sheet before canvas and document. Both validators dereference the canvas
 * unchecked, so one must exist before they are called.
 */
#include "app/editing/MenuValidation.h"

#include "app/editing/EditorSession.h"

#include "canvas/CanvasCommands.h"
#include "canvas/InlineTextView.h"
#include "capture/CaptureEngine.h"
#include "document/CaptureDocument.h"
#include "settings/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

namespace {

// With can true, "Undo" and the label "Crop" give "Undo Crop"; otherwise the verb stands alone.
QString historyTitle(const QString& verb, bool can, const QString& label) { return can ? verb + u' ' + label : verb; }

} // namespace

MenuValidation::MenuValidation(EditorSession& session, Preferences& preferences, CaptureEngine& engine)
    : m_session(session), m_preferences(preferences), m_engine(engine) {}

void MenuValidation::validateAll() {
    // Without a canvas every item keeps its last state, since validateItem could not read one.
    if (!m_session.canvas()) return;
    const EditorMenus* menus = m_session.outside.menus;
    const QList<QAction*> items = menus ? menus->menuItems() : QList<QAction*>();
    for (QAction* item : items)
        item->setEnabled(validateItem(*item));
    if (EditorToolbar* toolbar = m_session.toolbar()) toolbar->validateVisibleItems();
}

bool MenuValidation::toolbarItemEnabled(const QString& identifier) {
    const CanvasView& canvas = *m_session.canvas();
    const EditorControls& controls = m_session.controls();
    if (identifier == u"copy" || identifier == u"save")
        return canvas.document() && !canvas.isDragging() && m_session.idle();
    // Undo and redo mirror the editor's own buttons, not the document, so those buttons must be up
    // to date first. A missing button disables the item.
    if (identifier == u"undo") return controls.undoButton && controls.undoButton->isEnabled();
    if (identifier == u"redo") return controls.redoButton && controls.redoButton->isEnabled();
    if (identifier == u"open" || identifier == u"capture") return m_session.idle();
    return true;
}

bool MenuValidation::validateItem(QAction& item) {
    // An item without a command equals none of those below: it ends enabled, or disabled while a
    // sheet is attached.
    const std::optional<Command> command = Command::of(item);
    const bool idle = m_session.idle();
    EditorWindow* const editor = m_session.editor();
    CanvasView& canvas = *m_session.canvas();
    if (command == Command::captureSmart) {
        const bool on = m_preferences.experimentalSmartCapture();
        item.setVisible(on);
        return on && idle;
    }
    if (command == Command::selectBackendMenu) {
        const auto& backends = CaptureEngine::Backend::allCases();
        const int tag = item.data().toInt();
        item.setCheckable(true);
        // The item's data is an index into allCases, checked before use: with three backends, -1
        // or 3 leaves the item unchecked.
        item.setChecked(tag >= 0 && tag < int(backends.size()) && backends[size_t(tag)] == m_engine.backend());
        return idle;
    }
    const QWidget* keyWindow = QApplication::activeWindow();
    // Two null pointers compare equal, so with neither an active window nor an editor this is
    // true.
    const bool editorKey = keyWindow == editor || (!keyWindow && !editor);

    // While inline text has focus, the editing commands act on its typing history and selection
    // instead of the document. Other commands fall through to the tests below.
    if (InlineTextView* input = m_session.focusedTextView()) {
        QTextDocument& typing = input->typingHistory();
        if (command == Command::undoEdit) {
            item.setText(QStringLiteral("Undo Typing"));
            return typing.isUndoAvailable();
        }
        if (command == Command::redoEdit) {
            item.setText(QStringLiteral("Redo Typing"));
            return typing.isRedoAvailable();
        }
        if (command == Command::copyImage) {
            item.setText(QStringLiteral("Copy"));
            return input->hasSelectedText();
        }
        if (command == Command::cutText) return input->hasSelectedText();
        if (command == Command::pasteImage) {
            item.setText(QStringLiteral("Paste"));
            return true;
        }
        if (command == Command::selectAllText) return true;
    }
    // Takes back the titles the text branch set. This precedes the sheet test, so "Copy" does not
    // linger while a sheet is attached.
    if (command == Command::copyImage) item.setText(QStringLiteral("Copy Image"));
    if (command == Command::pasteImage) item.setText(QStringLiteral("Paste Image"));

    if (editor && editor->hasAttachedSheet()) return command == Command::quit;

    const auto& document = canvas.document();
    const bool dragging = canvas.isDragging();
    if (command == Command::zoomSelection) return editorKey && CanvasCommands::selectionBounds(canvas) && !dragging;
    if (command == Command::openImageFile || command == Command::pasteImage) return idle;
    // These two work on inline text alone, and none has focus here.
    if (command == Command::cutText || command == Command::selectAllText) return false;
    if (command == Command::undoEdit) {
        // The action name is asked for only when can holds, which also keeps a null document from
        // being dereferenced.
        const bool can = document && document->canUndo();
        item.setText(historyTitle(QStringLiteral("Undo"), can, can ? document->undoActionName() : QString()));
        return editorKey && can;
    }
    if (command == Command::redoEdit) {
        const bool can = document && document->canRedo();
        item.setText(historyTitle(QStringLiteral("Redo"), can, can ? document->redoActionName() : QString()));
        return editorKey && can;
    }
    if (command == Command::deleteArrow) {
        const bool selected = canvas.selected<Arrow>() || canvas.selected<TextAnnotation>() ||
                              canvas.selected<MarkupAnnotation>() || canvas.selected<CounterAnnotation>() ||
                              canvas.selected<ShapeAnnotation>();
        return editorKey && selected && !dragging;
    }
    if (command == Command::resetCrop) return editorKey && document && document->isCropped() && !dragging;
    // Unlike crop and undo, these do not need the editor to be the active window, only a document
    // at rest.
    if (command == Command::copyImage || command == Command::saveImage || command == Command::saveAs)
        return document && !dragging && idle;
    if (command == Command::crop) return editorKey && canvas.selection() && !dragging;
    return true;
}
