// A desktop portal's Settings interface for the tests: owns
// org.freedesktop.portal.Desktop on the session bus and answers Read and
// ReadAll at /org/freedesktop/portal/desktop from its table. Each line
// "NAMESPACE KEY VALUE" on standard input sets a value and announces it with
// SettingChanged, then "set" is printed. VALUE is u:NUMBER, i:NUMBER, b:true,
// b:false or s:TEXT (no spaces). Prints "ready" once it owns the name; ends when standard
// input closes.
//
//   portal_settings_program [NAMESPACE KEY VALUE]...

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <optional>
#include <unistd.h>

using SettingsTable = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(SettingsTable)

namespace {

// The two characters of the prefix choose the variant's C++ type, and with it the type sent over
// D-Bus: "u:1" gives an unsigned 1, "i:-1" a signed one. "u:-1", "b:yes" and unknown prefixes give
// nullopt, while "s:" alone is a valid empty text.
std::optional<QVariant> parsedValue(const QString& text) {
    const QString value = text.mid(2);
    bool ok = true;
    if (text.startsWith(u"u:")) {
        const uint number = value.toUInt(&ok);
        if (ok) return QVariant(number);
    } else if (text.startsWith(u"i:")) {
        const int number = value.toInt(&ok);
        if (ok) return QVariant(number);
    } else if (text.startsWith(u"b:") && (value == u"true" || value == u"false")) {
        return QVariant(value == u"true");
    } else if (text.startsWith(u"s:")) {
        return QVariant(value);
    }
    return std::nullopt;
}

} // namespace

class Settings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version)
public:
    uint version() const { return 1; }

    // Refused fields leave the table as it was and announce nothing. An unknown namespace is
    // created on its first key, and a key set again is overwritten and announced again, even with
    // an equal value.
    bool set(const QStringList& fields) {
        if (fields.size() != 3) return false;
        const std::optional<QVariant> value = parsedValue(fields[2]);
        if (!value) return false;
        m_table[fields[0]].insert(fields[1], *value);
        emit SettingChanged(fields[0], fields[1], QDBusVariant(*value));
        return true;
    }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        const QVariantMap values = m_table.value(nameSpace);
        if (!values.contains(key))
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
        // For a missing key the error reply has gone out already, and Qt D-Bus then ignores what
        // is returned here.
        return QDBusVariant(values.value(key));
    }

    // An empty list asks for every namespace; otherwise names are compared whole.
    SettingsTable ReadAll(const QStringList& namespaces) {
        SettingsTable found;
        for (auto entry = m_table.cbegin(); entry != m_table.cend(); ++entry)
            if (namespaces.isEmpty() || namespaces.contains(entry.key())) found.insert(entry.key(), entry.value());
        return found;
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    SettingsTable m_table;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Lets Qt D-Bus marshal the nested map that ReadAll returns, so it comes before the object is
    // exported.
    qDBusRegisterMetaType<SettingsTable>();
    // The signal's value type, which Qt's relay of signals looks up by name.
    qRegisterMetaType<QDBusVariant>();
    Settings settings;
    const QStringList arguments = application.arguments().mid(1);
    // Arguments are taken in threes. With four of them the second group holds a single field,
    // which set refuses, so the program ends with the usage line.
    for (qsizetype i = 0; i < arguments.size(); i += 3) {
        if (!settings.set(arguments.mid(i, 3))) {
            std::fprintf(stderr, "usage: portal_settings_program [NAMESPACE KEY VALUE]...\n");
            return 2;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The table is filled and the object exported before the name is taken, so a client that waits
    // for the name finds the settings in place.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "portal_settings_program: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }

    // Holds input until its newline arrives, as one read may bring half a line or several.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of the input and a negative count a failed read; both end the program.
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            // Repeated spaces are skipped. An empty line has no fields, so it is refused like any
            // malformed one and ends the program with status 2.
            if (!settings.set(line.split(u' ', Qt::SkipEmptyParts))) {
                std::fprintf(stderr, "portal_settings_program: cannot set \"%s\"\n", qPrintable(line));
                QCoreApplication::exit(2);
                return;
            }
            std::printf("set\n");
            // Output to a pipe is buffered, so without the flush the reader would keep waiting for
            // its answer.
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "PortalSettingsProgram.moc"
