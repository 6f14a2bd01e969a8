/*
 * Reduces the application's widgets to plain values and picks from them the window numbers a
 * capture may keep.
 */
#include "capture/CaptureWindowPolicy.h"

#include <QCoreApplication>
#include <QWidget>

CaptureWindowPolicy::OwnWindow CaptureWindowPolicy::OwnWindow::of(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    const bool ordinary = (type == Qt::Window || type == Qt::Dialog) && !flags.testFlag(Qt::WindowStaysOnTopHint);
    // Calling winId on a widget without a native window would create one, so such a widget gets 0,
    // which the policy then passes over.
    return {window.testAttribute(Qt::WA_WState_Created) ? quint32(window.winId()) : 0u, window.isVisible(),
            window.isMinimized(), ordinary ? 0 : 3};
}

CaptureWindowPolicy::CaptureWindowPolicy(std::optional<qint32> frontmostProcessID, qint32 ownProcessID,
                                         const QList<OwnWindow>& windows) {
    // An empty frontmostProcessID equals no number, so an unknown frontmost process also keeps
    // none.
    if (frontmostProcessID != ownProcessID) return;
    for (const OwnWindow& window : windows) {
        if (window.isVisible && !window.isMiniaturized && window.level == 0 && window.number > 0) {
            includedOwnWindowIDs.insert(window.number);
        }
    }
}

qint32 CaptureWindowPolicy::ownProcessID() { return qint32(QCoreApplication::applicationPid()); }
