#include "platform/WindowWithdrawal.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

// Qt's widgets have no way to take a window off the screen without hiding
// every widget in it, which makes the next showing repaint all of them; the
// platform window's own visibility is the window system's map state alone.
#include <qpa/qplatformwindow.h>

namespace {

// Attached to a window once it is first withdrawn: whether it is withdrawn
// now. Qt's hide of the window (a close, a capture that gave up on it) ends
// the withdrawal, and so does any showing Qt tells of; a show() of the
// window, which Qt holds shown already, tells of none.
class Withdrawal : public QObject {
public:
    explicit Withdrawal(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    bool active = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Show) active = false;
        return QObject::eventFilter(watched, event);
    }
};

Withdrawal* withdrawalOf(const QWidget& window) {
    for (QObject* child : window.children())
        if (auto* withdrawal = dynamic_cast<Withdrawal*>(child)) return withdrawal;
    return nullptr;
}

QPlatformWindow* platformWindowOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle ? handle->handle() : nullptr;
}

} // namespace

namespace WindowWithdrawal {

void withdraw(QWidget& window) {
    if (withdrawn(window)) return;
    QPlatformWindow* platform = platformWindowOf(window);
    if (!platform || !window.isVisible() || window.isMinimized()) {
        window.hide();
        return;
    }
    platform->setVisible(false);
    // As Qt marks a window the window system unmapped: paints wait, with
    // what they would change, for the window's next exposure.
    window.setAttribute(Qt::WA_Mapped, false);
    Withdrawal* withdrawal = withdrawalOf(window);
    if (!withdrawal) withdrawal = new Withdrawal(window);
    withdrawal->active = true;
}

bool withdrawn(const QWidget& window) {
    const Withdrawal* withdrawal = withdrawalOf(window);
    return withdrawal && withdrawal->active;
}

bool shown(const QWidget& window) { return window.isVisible() && !withdrawn(window); }

void restore(QWidget& window) {
    Withdrawal* withdrawal = withdrawalOf(window);
    if (!withdrawal || !withdrawal->active) return;
    withdrawal->active = false;
    if (QPlatformWindow* platform = platformWindowOf(window)) platform->setVisible(true);
}

} // namespace WindowWithdrawal
