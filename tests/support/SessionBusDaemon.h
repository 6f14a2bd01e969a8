#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QTest>

#include <csignal>

// A session bus daemon of the test's own, listening once made; frozen, it is
// stopped (SIGSTOP) as it listens, so it takes connections and never
// answers.
struct SessionBusDaemon {
    explicit SessionBusDaemon(bool frozen) {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + TestSupport::uniquePath(QStringLiteral("bus-"))});
        // It prints its address once it listens.
        listening = QTest::qWaitFor(
            [this] {
                address += QString::fromUtf8(daemon.readAllStandardOutput());
                return address.endsWith(u'\n');
            },
            TestSupport::stateDeadline);
        address = address.trimmed();
        if (listening && frozen) ::kill(pid_t(daemon.processId()), SIGSTOP);
    }
    ~SessionBusDaemon() {
        ::kill(pid_t(daemon.processId()), SIGCONT);
        daemon.kill();
        daemon.waitForFinished(TestSupport::stateDeadline);
    }
    SessionBusDaemon(const SessionBusDaemon&) = delete;
    SessionBusDaemon& operator=(const SessionBusDaemon&) = delete;

    QProcess daemon;
    QString address;
    bool listening = false;
};
