#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

struct _GSettings;

// One boolean key of an installed GSettings schema (the desktop's settings
// store: dconf on GNOME), with its change notices. GLib delivers them through
// its main context, which Qt's event loop runs on the main thread.
class GSettingsSwitch : public QObject {
    Q_OBJECT
public:
    // Main thread.
    GSettingsSwitch(const QByteArray& schema, const QByteArray& key, QObject* parent = nullptr);
    ~GSettingsSwitch() override;

    // None when this computer has no such schema or key of this type.
    std::optional<bool> value() const;

signals:
    void changed();

private:
    QByteArray m_key;
    _GSettings* m_settings = nullptr;
};
