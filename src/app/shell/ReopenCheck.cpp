/*
 * Finds the first reason a window is not in front of the user, and records it if it still holds
 * when the time is up. The wait wakes at each focus change and checks again, since one change need
 * not bring the window forward.
 */
#include "app/shell/ReopenCheck.h"

#include "base/NextSignal.h"
#include "diagnostics/Metrics.h"

#include <QGuiApplication>
#include <QWindow>

namespace ReopenCheck {

std::optional<QString> notInFront(const QWidget& window) {
    if (!window.isVisible()) return QStringLiteral("hidden");
    if (window.isMinimized()) return QStringLiteral("minimised");
    const QWindow* handle = window.windowHandle();
    if (!handle || !handle->isExposed()) return QStringLiteral("unmapped");
    // A dialog of ours in front of the window has the keyboard instead.
    if (!QGuiApplication::focusWindow()) return QStringLiteral("inactive");
    return std::nullopt;
}

void recordUnshown(const QString& reason) {
    Metrics::shared().record(QStringLiteral("reopen_unshown"), {{QStringLiteral("stage"), reason}});
}

QCoro::Task<> confirm(const QObject* guard, QPointer<QWidget> window) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The window manager's answer ends with our window taking the keyboard.
    while (window && notInFront(*window)) {
        // Each wait gets only what is left of bound: a focus change after 1200 ms leaves 1800 ms,
        // so repeated changes cannot stretch the total.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) break;
        co_await nextSignal(guard, qGuiApp, &QGuiApplication::focusWindowChanged, left);
    }
    // The QPointer turns null if the window was destroyed during a wait.
    if (!window) co_return;
    if (const std::optional<QString> reason = notInFront(*window)) recordUnshown(*reason);
}

} // namespace ReopenCheck
