#pragma once

#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

class QDBusMessage;

// Settings the desktop portal offers to applications (the Settings interface
// of org.freedesktop.portal.Desktop on the session bus), by namespace and key:
// read once without waiting and then kept up to date by the portal's change
// notices. Nothing waits on the bus: the connection is made on a worker
// thread, and the first reading is an asynchronous call given a bounded time.
class PortalSettings : public QObject {
    Q_OBJECT
public:
    // Reads the keys of the namespaces named, each named exactly.
    explicit PortalSettings(QStringList namespaces, QObject* parent = nullptr);
    ~PortalSettings() override;

    // The value as last read or announced; invalid while the portal has given none.
    QVariant value(const QString& nameSpace, const QString& key) const;

signals:
    // A value of the namespaces read arrived or changed.
    void changed();

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void connected();
    void readAll();
    void takeReadAll(const QDBusMessage& reply);

    QStringList m_namespaces;
    QHash<QString, QVariantMap> m_values;
};
