#include "app/FileReveal.h"

#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

void openFolder(const QString& path, const std::function<void(const QString&)>& failed) {
    // Hands the folder to the desktop's opener, which returns once started.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()))) return;
    if (failed) failed(QStringLiteral("Vantrel could not open a file manager to show %1.").arg(path));
}

} // namespace

namespace FileReveal {

void reveal(const QString& path, std::function<void(const QString& sentence)> failed) {
    SessionBus::whenOpen(nullptr, [path, failed = std::move(failed)](bool connected) {
        if (!connected) {
            openFolder(path, failed);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // The call always ends, with the answer or with its time-out, and the
        // watcher with it; or with the application, when the program ends first.
        auto* watcher = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(call, int(answerBound.count())), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, path, failed] {
            watcher->deleteLater();
            if (watcher->isError()) openFolder(path, failed);
        });
    });
}

} // namespace FileReveal
