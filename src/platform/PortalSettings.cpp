#include "platform/PortalSettings.h"

#include "platform/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

// A portal that is still starting (D-Bus activation) answers within this;
// one that does not leaves the settings to the other sources.
constexpr int readTimeoutMilliseconds = 10000;

} // namespace

PortalSettings::PortalSettings(QStringList namespaces, QObject* parent)
    : QObject(parent), m_namespaces(std::move(namespaces)) {
    SessionBus::whenOpen(this, [this](bool connected) {
        if (connected) this->connected();
    });
}

PortalSettings::~PortalSettings() = default;

QVariant PortalSettings::value(const QString& nameSpace, const QString& key) const {
    return m_values.value(nameSpace).value(key);
}

void PortalSettings::connected() {
    // Qt finds the slot's value type by its name, known once registered.
    qRegisterMetaType<QDBusVariant>();
    // Any sender: naming the portal's service would make Qt ask the bus
    // for its owner and wait for the answer.
    QDBusConnection::sessionBus().connect(QString(), path, interface, QStringLiteral("SettingChanged"), this,
                                          SLOT(settingChanged(QString, QString, QDBusVariant)));
    readAll();
}

void PortalSettings::readAll() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ReadAll"));
    call << m_namespaces;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, readTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // A desktop without the portal, or with one that did not answer,
        // leaves nothing here for the other sources to override.
        if (finished->isError()) return;
        takeReadAll(finished->reply());
    });
}

void PortalSettings::takeReadAll(const QDBusMessage& reply) {
    const QVariant first = reply.arguments().value(0);
    if (!first.canConvert<QDBusArgument>()) return;
    const auto table = first.value<QDBusArgument>();
    if (table.currentSignature() != u"a{sa{sv}}") return;
    bool any = false;
    table.beginMap();
    while (!table.atEnd()) {
        QString nameSpace;
        QVariantMap values;
        table.beginMapEntry();
        table >> nameSpace >> values;
        table.endMapEntry();
        // The portal answered after any notice it sent before: its answer
        // is the newer.
        m_values[nameSpace].insert(values);
        any = any || !values.isEmpty();
    }
    table.endMap();
    if (any) emit changed();
}

void PortalSettings::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (!m_namespaces.contains(nameSpace)) return;
    m_values[nameSpace].insert(key, value.variant());
    emit changed();
}
