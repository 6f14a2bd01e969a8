/*
 * Drives a real Secret Service daemon for tests, partly by D-Bus calls from this process and
 * partly by running command-line programs. start() has to come first, since the other calls
 * address whichever daemon owns org.freedesktop.secrets on the session bus. lookedUp() and
 * itemCount() ask through secret-tool, a separate process, so they report what the daemon holds
 * and not what the test process believes.
 */
#include "TestKeyring.h"

#include "reporting/LinearKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace TestKeyring {

// A timeout or a non-zero status is recorded as a non-fatal failure, so the caller still gets
// whatever was printed.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Gives the program end of input; one that reads its input to the end would otherwise wait
    // until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

void start() {
    // A failed ASSERT returns only from start(), so the calling test runs on unless it checks for
    // fatal failures itself.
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

void lock() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // The list travels as a single argument, an array of object paths, so Lock could name several
    // collections at once.
    call << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

Stopped::Stopped() {
    const QDBusReply<uint> owner =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    // Never process 0, which would be this test's whole process group.
    if (!owner.isValid() || owner.value() == 0) {
        ADD_FAILURE() << "no keyring daemon: " << owner.error().message().toStdString();
        return;
    }
    // Set only once an owner is known: after the early return it stays 0 and the destructor sends
    // no signal.
    m_pid = owner.value();
    EXPECT_EQ(::kill(pid_t(m_pid), SIGSTOP), 0);
}

Stopped::~Stopped() {
    // Continued, it ends with the test's bus as a running daemon does.
    if (m_pid) ::kill(pid_t(m_pid), SIGCONT);
}

QStringList itemAttributes() {
    // Names and values alternate, so the order matters to secret-tool.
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
    // A label on the very first line has no newline before it and is added apart: "label =
    // a\nlabel = b" gives 1 + 1 = 2.
    return int(listed.count("\nlabel = ") + (listed.startsWith("label = ") ? 1 : 0));
}

} // namespace TestKeyring
