#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

#include <thread>

namespace SessionBus {

void whenOpen(const QObject* context, std::function<void(bool connected)> then) {
    // A thread of its own, not the pool's: the application's end waits for
    // the pool, and must not wait for a daemon that does not answer.
    std::thread([guard = QPointer<const QObject>(context), watched = context != nullptr,
                 then = std::move(then)]() mutable {
        const bool connected = QDBusConnection::sessionBus().isConnected();
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [guard, watched, then = std::move(then), connected] {
                if (watched && !guard) return;
                then(connected);
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace SessionBus
