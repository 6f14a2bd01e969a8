/*
 * Cuts a window's size and minimum to the room its screen leaves inside the frame, and moves it
 * there. fit() is pure geometry; apply() feeds it the live window and carries out the result. The
 * event filter calls apply() on each show, then once more at the first expose if the frame margins
 * have changed since.
 */
#include "settings/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QMargins frameMargins(const QWidget& window) {
    // QRect::right() lies one short of the true edge in both rectangles, so the differences are
    // still exact.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

} // namespace

ScreenFit::Fitted ScreenFit::fit(const QRect& client, const QSize& minimum, const QMargins& frame,
                                 const QRect& available) {
    const QRect room = available.marginsRemoved(frame);
    // At least 1×1, so the bounds below stay ordered even when the frame is larger than the
    // screen.
    const QSize roomSize = room.size().expandedTo(QSize(1, 1));
    const QSize cutMinimum = minimum.boundedTo(roomSize);
    const QSize size = client.size().boundedTo(roomSize).expandedTo(cutMinimum);
    QRect fitted(client.topLeft(), size);
    // The size never exceeds the room, which std::clamp needs. In a room from 0 to 960, a client
    // 900 wide at 200 moves to 60.
    fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.left() + roomSize.width() - size.width()));
    fitted.moveTop(std::clamp(fitted.top(), room.top(), room.top() + roomSize.height() - size.height()));
    return {fitted, cutMinimum};
}

// The window owns the new object as its QObject parent and deletes it.
void ScreenFit::keep(QWidget& window, const QSize& minimum) { new ScreenFit(window, minimum); }

ScreenFit::ScreenFit(QWidget& window, const QSize& minimum) : QObject(&window), m_window(window), m_minimum(minimum) {
    window.installEventFilter(this);
    apply(window.testAttribute(Qt::WA_Moved));
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Show) {
        // Before the window maps, so it appears where it fits.
        apply(m_window.testAttribute(Qt::WA_Moved));
        m_awaitingFrame = true;
        // The expose event goes to the native window, which may not exist before the first show,
        // so it is watched from here.
        if (QWindow* handle = m_window.windowHandle()) handle->installEventFilter(this);
    } else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose && m_awaitingFrame &&
               m_window.isVisible()) {
        m_awaitingFrame = false;
        if (frameMargins(m_window) != m_margins) apply(true);
    }
    // Only observes: the window still gets its events.
    return false;
}

void ScreenFit::apply(bool placed) {
    const QRect frame = m_window.frameGeometry();
    // A placed window is judged by the screen under its centre; otherwise Qt's own choice of
    // screen serves.
    QScreen* screen = placed ? QGuiApplication::screenAt(frame.center()) : nullptr;
    if (!screen) screen = m_window.screen();
    if (!screen) return;
    m_margins = frameMargins(m_window);
    const Fitted fitted = fit(m_window.geometry(), m_minimum, m_margins, screen->availableGeometry());
    m_window.setMinimumSize(fitted.minimum);
    // A window nobody placed yet goes where the window manager puts it.
    if (placed && fitted.client != m_window.geometry())
        m_window.setGeometry(fitted.client);
    else if (fitted.client.size() != m_window.size())
        m_window.resize(fitted.client.size());
}
