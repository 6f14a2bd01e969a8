#include "TestKeyring.h"

#include "reporting/LinearKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace TestKeyring {

QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

void start() {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    run(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
        "test password");
    // The daemon's first process ends before the one it leaves behind has
    // its name on the bus.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
        },
        60'000));
}

QStringList itemAttributes() {
    return {QStringLiteral("service"), LinearKeychain::service, QStringLiteral("account"), LinearKeychain::account};
}

QByteArray lookedUp() {
    return run(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + itemAttributes());
}

int itemCount() {
    QProcess search;
    search.start(QStringLiteral("secret-tool"),
                 QStringList{QStringLiteral("search"), QStringLiteral("--all")} + itemAttributes());
    EXPECT_TRUE(search.waitForFinished(60'000));
    const QByteArray listed = search.readAllStandardOutput() + search.readAllStandardError();
    return int(listed.count("\nlabel = ") + (listed.startsWith("label = ") ? 1 : 0));
}

} // namespace TestKeyring
