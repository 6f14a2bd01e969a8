#include "app/editing/EditorSession.h"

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
    const QList<QAction*> items = outside.menuItems ? outside.menuItems() : QList<QAction*>();
    for (QAction* item : items)
        item->setEnabled(validateMenuItem(*item));
    if (m_toolbar) m_toolbar->validateVisibleItems();
}

bool EditorSession::validateMenuItem(QAction& item) {
    const QString action = item.objectName();
    const bool idle = this->idle();
    if (action == u"captureSmart") {
        const bool on = m_shared.preferences.experimentalSmartCapture();
        item.setVisible(on);
        return on && idle;
    }
    if (action == u"selectBackendMenu") {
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
        if (action == u"undoEdit") {
            item.setText(QStringLiteral("Undo Typing"));
            return typing.isUndoAvailable();
        }
        if (action == u"redoEdit") {
            item.setText(QStringLiteral("Redo Typing"));
            return typing.isRedoAvailable();
        }
        if (action == u"copyImage") {
            item.setText(QStringLiteral("Copy"));
            return input->hasSelectedText();
        }
        if (action == u"cutText") return input->hasSelectedText();
        if (action == u"pasteImage") {
            item.setText(QStringLiteral("Paste"));
            return true;
        }
        if (action == u"selectAllText") return true;
    }
    if (action == u"copyImage") item.setText(QStringLiteral("Copy Image"));
    if (action == u"pasteImage") item.setText(QStringLiteral("Paste Image"));

    if (m_editor && m_editor->hasAttachedSheet()) return action == u"quit";

    const auto& document = m_canvas->document();
    const bool dragging = m_canvas->isDragging();
    if (action == u"zoomSelection") return editorKey && m_canvas->selectionBounds() && !dragging;
    if (action == u"openImageFile" || action == u"pasteImage") return idle;
    if (action == u"cutText" || action == u"selectAllText") return false;
    if (action == u"undoEdit") {
        const bool can = document && document->canUndo();
        item.setText(historyTitle(QStringLiteral("Undo"), can, can ? document->undoActionName() : QString()));
        return editorKey && can;
    }
    if (action == u"redoEdit") {
        const bool can = document && document->canRedo();
        item.setText(historyTitle(QStringLiteral("Redo"), can, can ? document->redoActionName() : QString()));
        return editorKey && can;
    }
    if (action == u"deleteArrow") {
        const bool selected = m_canvas->selectedArrow() || m_canvas->selectedText() || m_canvas->selectedMarkup() ||
                              m_canvas->selectedCounter() || m_canvas->selectedShape();
        return editorKey && selected && !dragging;
    }
    if (action == u"resetCrop") return editorKey && document && document->isCropped() && !dragging;
    if (action == u"copyImage" || action == u"saveImage" || action == u"saveAs") return document && !dragging && idle;
    if (action == u"crop") return editorKey && m_canvas->selection() && !dragging;
    return true;
}
