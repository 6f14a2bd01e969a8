#include "editor/EditorWindow.h"

#include "platform/HiddenRelease.h"
#include "platform/ScreenSpace.h"
#include "platform/WindowBuffer.h"
#include "platform/WindowFront.h"
#include "settings/ScreenFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QWindow>

EditorWindow::EditorWindow() {
    setWindowTitle(QStringLiteral("Vantrel"));
    // Placed by its bottom-left corner in screen points, y up, as every
    // frame of ours is given.
    setGeometry(ScreenSpace::current().fromModel(QRectF(QPointF(180, 180), QSizeF(defaultSize))).toRect());
    // On a small or scaled display the usual frame would reach past the
    // screen: the window, its minimum and its frame included, shrinks and
    // moves inside it.
    ScreenFit::keep(*this, minimumContentSize);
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

void EditorWindow::bringToFront() {
    WindowFront::present(*this);
    // Hiding the active window makes Qt drop it as the application's active
    // window at once, yet it stays Qt's focus window until the X server's
    // focus loss has gone unanswered for a moment. Shown again within that
    // moment, as after a capture taken with the editor in front, the focus
    // the window manager gives back changes nothing Qt notices: the window
    // gets the keys but none of its shortcuts, which need the active window.
    if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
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

void EditorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Installing twice keeps one filter.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || watched != windowHandle()) return QMainWindow::eventFilter(watched, event);
    // A close, from the menu or the window manager, asks this window as Qt
    // would and hides it, but keeps its native window: Qt would destroy that
    // with an accepted close, and the next capture's editor would then wait
    // for a new one, and for the window manager to take it on, while a
    // program reads the capture from the clipboard.
    QCloseEvent close;
    QCoreApplication::sendEvent(this, &close);
    event->setAccepted(close.isAccepted());
    if (close.isAccepted()) hide();
    return true;
}
