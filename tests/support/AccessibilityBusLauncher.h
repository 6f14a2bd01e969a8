#pragma once

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

// An accessibility bus of the test's own: at-spi-bus-launcher on the given
// session bus, and the bus daemon it runs, both up once made. Then one of
// them may be stopped (SIGSTOP): a stopped daemon takes connections and
// never greets them, and a stopped launcher never tells the address.
//
// The daemon listens in a folder of the test's own, which goes with the
// test: the launcher names its socket there only when that path is short
// (under 100 bytes), and otherwise lets the daemon listen where the
// system's configuration says (the system's temporary folder). So the
// folder's name is short, and a bus that listens anywhere else fails the
// test.
struct AccessibilityBusLauncher {
    enum Stopped { nothing, busDaemon, launcher };

    AccessibilityBusLauncher(const QString& sessionAddress, Stopped stopped) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress);
        // Without a display it leaves the X root window alone, where the
        // address would outlive the test for other processes to find.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(environment);
        // Accessibility on, as a desktop with a screen reader has it: Qt's
        // bridge connects to the bus only then.
        process.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                      {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
        // It takes its name once its daemon listens.
        ready = QTest::qWaitFor([&] { return !(address = askAddress(sessionAddress)).isEmpty(); },
                                TestSupport::stateDeadline);
        daemons = descendants(pid_t(process.processId()));
        if (!ready || daemons.isEmpty()) {
            ready = false;
            return;
        }
        if (!address.startsWith(QStringLiteral("unix:path=") + runtime.path() + u'/')) {
            ADD_FAILURE() << "the accessibility bus listens at " << address.toStdString()
                          << ", outside the test's folder " << runtime.path().toStdString();
            ready = false;
            return;
        }
        if (stopped == launcher) ::kill(pid_t(process.processId()), SIGSTOP);
        if (stopped == busDaemon)
            for (const pid_t daemon : daemons)
                ::kill(daemon, SIGSTOP);
    }
    // Ended as a desktop ends them, so that the daemon removes its socket.
    ~AccessibilityBusLauncher() {
        for (const pid_t daemon : daemons) {
            ::kill(daemon, SIGTERM);
            ::kill(daemon, SIGCONT);
        }
        ::kill(pid_t(process.processId()), SIGCONT);
        process.terminate();
        if (!process.waitForFinished(TestSupport::stateDeadline)) process.kill();
        process.waitForFinished(TestSupport::stateDeadline);
    }
    AccessibilityBusLauncher(const AccessibilityBusLauncher&) = delete;
    AccessibilityBusLauncher& operator=(const AccessibilityBusLauncher&) = delete;

    // The address the launcher tells, once it has its name; a launcher not
    // running is not started for the question.
    static QString askAddress(const QString& sessionAddress) {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString told;
        {
            QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, name);
            QDBusMessage question =
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            question.setAutoStartService(false);
            const QDBusMessage reply = session.call(question, QDBus::Block, 1000);
            if (reply.type() == QDBusMessage::ReplyMessage) told = reply.arguments().value(0).toString();
        }
        QDBusConnection::disconnectFromBus(name);
        return told;
    }

    // Every living descendant of pid, from the processes' stat lines.
    static QList<pid_t> descendants(pid_t pid) {
        QList<pid_t> found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
        for (const QString& child : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            // The command name, in parentheses, may hold spaces.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.value(1).toInt() != pid) continue;
            found.append(pid_t(child.toInt()));
            found.append(descendants(pid_t(child.toInt())));
        }
        return found;
    }

    const QTemporaryDir runtime{TestSupport::privateRoot() + QStringLiteral("/a11y-XXXXXX")};
    QProcess process;
    QString address;
    QList<pid_t> daemons;
    bool ready = false;
};
