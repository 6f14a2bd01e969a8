#include "platform/AtspiAnnouncement.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// An object on the bus: the connection that serves it and its path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(ObjectReference)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// Qt's bridge opens its connection to the accessibility bus under this name
// and names an object's path after its accessible id.
const QString bridgeConnection = QStringLiteral("a11y");
const QString objectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

} // namespace

namespace AtspiAnnouncement {

// A signal from another connection reaches listeners too, but its source
// then belongs to no application the registry knows: nothing answers for
// it, and screen readers drop events of unknown applications.
void send(QAccessible::Id source, const QString& text, Politeness politeness) {
    [[maybe_unused]] static const QMetaType referenceType = qDBusRegisterMetaType<ObjectReference>();
    QDBusConnection bridge(bridgeConnection);
    if (!bridge.isConnected()) return;
    QDBusMessage event =
        QDBusMessage::createSignal(objectPathPrefix + QString::number(source),
                                   QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("Announcement"));
    // Detail, the politeness, a second detail, the text, and the application.
    event << QString() << int(politeness) << 0 << QVariant::fromValue(QDBusVariant(text))
          << QVariant::fromValue(ObjectReference{bridge.baseService(), QDBusObjectPath(rootPath)});
    bridge.send(event);
}

} // namespace AtspiAnnouncement
