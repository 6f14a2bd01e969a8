/*
 * Reads and sets the accessibility property through asynchronous session bus calls and turns each
 * outcome into a sentence for the user. turnOn waits for the session bus, then chains a Get and,
 * unless that answers true, a Set; done is handed from callback to callback and called at the step
 * where the chain ends. followFocusWhenOn takes a shorter path that only asks whether the bus name
 * has an owner. Both call AccessibilityThread::prepare once a reply shows that the bus runs. The
 * thread is held by reference in the pending callbacks, so it must outlive them.
 */
#include "platform/AccessibilitySwitch.h"

#include "platform/AccessibilityBus.h"
#include "platform/AccessibilityThread.h"
#include "platform/SessionBus.h"

#include <QCoreApplication>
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
const QString unanswered = QStringLiteral("the accessibility bus did not answer");

using Use = AccessibilitySwitch::Use;

QString turnedOn(Use use) {
    return use == Use::pasting ? QStringLiteral("Accessibility is on now: apps you start from now on let Capture and "
                                                "paste find their text fields. Restart an app that was already open.")
                               : QStringLiteral("Accessibility is on now: apps you start from now on let Smart Capture "
                                                "detect interface elements. Restart an app that was already open.");
}

QString alreadyOn(Use use) {
    return use == Use::pasting ? QStringLiteral("Accessibility is already on. If Capture and paste does not find a "
                                                "text field, restart that app.")
                               : QStringLiteral("Accessibility is already on. If Smart Capture does not detect an "
                                                "app's interface elements, restart that app.");
}

// The reason lands in the middle of a sentence, so it must be a clause without a capital or a full
// stop. Both places are filled by a single arg call, which leaves a percent sign and digit inside
// the reason as they are.
QString failure(Use use, const QString& reason) {
    return QStringLiteral("Vantrel could not turn accessibility on: %1. Turn on assistive technologies in your "
                          "desktop’s accessibility settings, or run “gsettings set org.gnome.desktop.interface "
                          "toolkit-accessibility true”, then %2.")
        .arg(reason, use == Use::pasting ? QStringLiteral("restart the app you paste into")
                                         : QStringLiteral("restart the app whose window Smart Capture inspects"));
}

// ServiceUnknown is the message bus saying that nobody owns the name and nothing can be started to
// own it. Other errors, a time-out among them, get the general wording.
QString reasonFor(const QDBusError& error) {
    if (error.type() == QDBusError::ServiceUnknown)
        return QStringLiteral("this desktop has no accessibility bus (the at-spi2-core package)");
    return unanswered;
}

using Done = std::function<void(const QString& sentence, bool failed)>;

// Calls method on the bus's properties and hands the reply to then, or the
// failure to done.
void call(Use use, const QString& method, const QVariantList& arguments, Done done,
          std::function<void(const QDBusMessage& reply, const Done& done)> then) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, properties, method);
    message.setArguments(arguments);
    // The application's: one still waiting when the program ends goes with it.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), QCoreApplication::instance());
    // With the watcher as context and the application as its parent, a reply still pending when
    // the application object goes calls neither then nor done.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [use, done = std::move(done), then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         // Deferred, because the watcher is still emitting the signal that runs
                         // this code.
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         // Errors end the chain here, so then only has to deal with a reply that
                         // is not an error.
                         if (reply.type() == QDBusMessage::ErrorMessage) {
                             done(failure(use, reasonFor(QDBusError(reply))), true);
                             return;
                         }
                         then(reply, done);
                     });
}

// Turns it on unless it is on already; the bus is open.
void askAndTurnOn(AccessibilityThread& thread, Use use, Done done) {
    call(use, QStringLiteral("Get"), {status, enabled}, std::move(done),
         [&thread, use](const QDBusMessage& reply, const Done& done) {
             // The property comes wrapped in a D-Bus variant. A reply without arguments yields an
             // invalid value here rather than a failure, which counts as not on and leads to the
             // Set below.
             const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
             // The bus runs now: from here on the applications' focus is followed.
             thread.prepare();
             // The type is checked first because toBool also converts other types: a string "true"
             // would otherwise pass for a switch that is on.
             if (value.typeId() == QMetaType::Bool && value.toBool()) {
                 done(alreadyOn(use), false);
                 return;
             }
             // Set expects its third argument as a variant, hence the QDBusVariant around true; a
             // bare bool would be sent with a different signature. Its reply carries nothing to
             // read, so arriving without an error is enough to report success.
             call(use, QStringLiteral("Set"), {status, enabled, QVariant::fromValue(QDBusVariant(true))}, done,
                  [use](const QDBusMessage&, const Done& done) { done(turnedOn(use), false); });
         });
}

} // namespace

namespace AccessibilitySwitch {

void turnOn(AccessibilityThread& thread, Use use, Done done) {
    // The lambda is mutable so that done can be moved on into askAndTurnOn; the branches exclude
    // one another, so it is used once.
    SessionBus::whenOpen(nullptr, [&thread, use, done = std::move(done)](bool connected) mutable {
        if (!connected)
            done(failure(use, QStringLiteral("this session has no message bus")), true);
        else if (AccessibilityBus::isAbsent())
            // Its launcher, asked, might not answer for 25 s.
            done(failure(use, unanswered), true);
        else
            askAndTurnOn(thread, use, std::move(done));
    });
}

void followFocusWhenOn(AccessibilityThread& thread) {
    // No session bus named, none is started for this.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return;
    SessionBus::whenOpen(nullptr, [&thread](bool connected) {
        if (!connected) return;
        // Whether the bus runs, which asking it anything would start.
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        message.setArguments({service});
        auto* watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [&thread](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             // An error reply gives a default value, false, so a failed question
                             // leaves the thread unprepared just as a name without an owner does.
                             if (QDBusPendingReply<bool>(*finished).value()) thread.prepare();
                         });
    });
}

} // namespace AccessibilitySwitch
