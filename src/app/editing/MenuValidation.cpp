#include "app/editing/EditorSession.h"

#include "canvas/CanvasCommands.h"
#include "canvas/InlineTextView.h"
#include "capture/CaptureEngine.h"
#include "document/CaptureDocument.h"
#include "settings/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

QString historyTitle(const QString& verb, bool can, const QString& label) { return can ? verb + u' ' + label : verb; }

} // namespace

void EditorSession::validateMenus() {
    if (!m_canvas) return;
    const QList<QAction*> items = outside.menus ? outside.menus->menuItems() : QList<QAction*>();
    for (QAction* item : items)
        item->setEnabled(validateMenuItem(*item));
    if (m_toolbar) m_toolbar->validateVisibleItems();
}

bool EditorSession::validateMenuItem(QAction& item) {
    const std::optional<Command> command = Command::of(item);
    const bool idle = this->idle();
    if (command == Command::captureSmart) {
        const bool on = m_shared.preferences.experimentalSmartCapture();
        item.setVisible(on);
        return on && idle;
    }
    if (command == Command::selectBackendMenu) {
        const auto& backends = CaptureEngine::Backend::allCases();
        const int tag = item.data().toInt();
        item.setCheckable(true);
        item.setChecked(tag >= 0 && tag < int(backends.size()) && backends[size_t(tag)] == m_shared.engine.backend());
        return idle;
    }
    const QWidget* keyWindow = QApplication::activeWindow();
    const bool editorKey = keyWindow == m_editor || (!keyWindow && !m_editor);

    if (InlineTextView* input = focusedTextView()) {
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
    if (command == Command::copyImage) item.setText(QStringLiteral("Copy Image"));
    if (command == Command::pasteImage) item.setText(QStringLiteral("Paste Image"));

    if (m_editor && m_editor->hasAttachedSheet()) return command == Command::quit;

    const auto& document = m_canvas->document();
    const bool dragging = m_canvas->isDragging();
    if (command == Command::zoomSelection) return editorKey && CanvasCommands::selectionBounds(*m_canvas) && !dragging;
    if (command == Command::openImageFile || command == Command::pasteImage) return idle;
    if (command == Command::cutText || command == Command::selectAllText) return false;
    if (command == Command::undoEdit) {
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
        const bool selected = m_canvas->selected<Arrow>() || m_canvas->selected<TextAnnotation>() ||
                              m_canvas->selected<MarkupAnnotation>() || m_canvas->selected<CounterAnnotation>() ||
                              m_canvas->selected<ShapeAnnotation>();
        return editorKey && selected && !dragging;
    }
    if (command == Command::resetCrop) return editorKey && document && document->isCropped() && !dragging;
    if (command == Command::copyImage || command == Command::saveImage || command == Command::saveAs)
        return document && !dragging && idle;
    if (command == Command::crop) return editorKey && m_canvas->selection() && !dragging;
    return true;
}
