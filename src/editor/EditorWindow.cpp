#include "editor/EditorWindow.h"

#include "platform/HiddenRelease.h"
#include "platform/ScreenSpace.h"
#include "platform/WindowBuffer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QScreen>

#include <algorithm>

EditorWindow::EditorWindow() {
    setWindowTitle(QStringLiteral("Vantrel"));
    setMinimumSize(minimumContentSize);
    // Placed by its bottom-left corner in screen points, y up, as every
    // frame of ours is given.
    QRect frame = ScreenSpace::current().fromModel(QRectF(QPointF(180, 180), QSizeF(defaultSize))).toRect();
    // On a small or scaled display the usual frame would reach past the
    // screen; the window shrinks (down to its minimum) and moves inside it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame.setSize(frame.size().boundedTo(available.size()).expandedTo(minimumContentSize));
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() + 1 - frame.height())));
    }
    setGeometry(frame);
    // A closed editor keeps its document, not what it drew: the next showing
    // paints all of it anyway.
    new HiddenRelease(this, [this] {
        WindowBuffer::release(backingStore());
        if (onLongHidden) onLongHidden();
    });
}

bool EditorWindow::hasAttachedSheet() const {
    for (const QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible()) return true;
    return false;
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
