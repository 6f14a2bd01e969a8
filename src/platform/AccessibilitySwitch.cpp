#include "platform/AccessibilitySwitch.h"

#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString status = QStringLiteral("org.a11y.Status");
const QString enabled = QStringLiteral("IsEnabled");

const QString turnedOn = QStringLiteral("Accessibility is on now: apps you start from now on let Capture and paste "
                                        "find their text fields. Restart an app that was already open.");
const QString alreadyOn = QStringLiteral("Accessibility is already on. If Capture and paste does not find a text "
                                         "field, restart that app.");
const QString howTo =
    QStringLiteral("Turn on assistive technologies in your desktop’s accessibility settings, or run “gsettings set "
                   "org.gnome.desktop.interface toolkit-accessibility true”, then restart the app you paste into.");

QString failure(const QString& reason) {
    return QStringLiteral("Vantrel could not turn accessibility on: %1. ").arg(reason) + howTo;
}

QString reasonFor(const QDBusError& error) {
    if (error.type() == QDBusError::ServiceUnknown)
        return QStringLiteral("this desktop has no accessibility bus (the at-spi2-core package)");
    return QStringLiteral("the accessibility bus did not answer");
}

using Done = std::function<void(const QString& sentence, bool failed)>;

// Calls method on the bus's properties and hands the reply to then, or the
// failure to done.
void call(const QString& method, const QVariantList& arguments, Done done,
          std::function<void(const QDBusMessage& reply, const Done& done)> then) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, properties, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done), then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage) {
                             done(failure(reasonFor(QDBusError(reply))), true);
                             return;
                         }
                         then(reply, done);
                     });
}

// Turns it on unless it is on already; the bus is open.
void askAndTurnOn(Done done) {
    call(QStringLiteral("Get"), {status, enabled}, std::move(done), [](const QDBusMessage& reply, const Done& done) {
        const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (value.typeId() == QMetaType::Bool && value.toBool()) {
            done(alreadyOn, false);
            return;
        }
        call(QStringLiteral("Set"), {status, enabled, QVariant::fromValue(QDBusVariant(true))}, done,
             [](const QDBusMessage&, const Done& done) { done(turnedOn, false); });
    });
}

} // namespace

namespace AccessibilitySwitch {

void turnOn(Done done) {
    SessionBus::whenOpen(nullptr, [done = std::move(done)](bool connected) mutable {
        if (connected)
            askAndTurnOn(std::move(done));
        else
            done(failure(QStringLiteral("this session has no message bus")), true);
    });
}

} // namespace AccessibilitySwitch
