#include "editor/EditorWindow.h"

#include "platform/ScreenSpace.h"
#include "settings/ScreenFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>

namespace {

// A widget that types text: a line or text edit, or anything taking input
// method text, such as the inline text editor.
bool takesText(const QWidget* widget) {
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled) && widget->isEnabled();
}

} // namespace

EditorWindow::EditorWindow() {
    setWindowTitle(QStringLiteral("Vantrel"));
    // Placed by its bottom-left corner in screen points, y up, as every
    // frame of ours is given.
    setGeometry(ScreenSpace::current().fromModel(QRectF(QPointF(180, 180), QSizeF(defaultSize))).toRect());
    // On a small or scaled display the usual frame would reach past the
    // screen: the window, its minimum and its frame included, shrinks and
    // moves inside it.
    ScreenFit::keep(*this, minimumContentSize);
}

bool EditorWindow::hasAttachedSheet() const {
    for (const QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible()) return true;
    return false;
}

bool EditorWindow::event(QEvent* event) {
    // A shortcut override that the focused widget left alone comes here. A
    // bare Return then belongs to a text input, never to Crop Selection.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool bareReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (bareReturn && takesText(QApplication::focusWidget())) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

void EditorWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (onResize) onResize();
}

void EditorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && onResignKey) onResignKey();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (onWillClose) onWillClose();
    QMainWindow::closeEvent(event);
}
