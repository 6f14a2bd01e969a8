#pragma once

#include <QProcess>
#include <QStringList>

// The desktop portal's Settings interface on this process's session bus, as
// another process offers it: portal_settings_program with the values given
// ("NAMESPACE KEY VALUE" triples, VALUE as u:1 or b:false), until this
// object ends. The test must run on a bus of its own (SESSION_BUS).
class PortalSettingsService {
public:
    explicit PortalSettingsService(const QStringList& values);
    ~PortalSettingsService();

    // Sets one value and has the portal announce it; returns once announced.
    void set(const QString& nameSpace, const QString& key, const QString& value);

private:
    // Waits for the program's next line, which must be expected.
    void expectLine(const QByteArray& expected);

    QProcess m_process;
};
