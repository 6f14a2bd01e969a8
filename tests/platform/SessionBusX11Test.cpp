// The session bus a process of ours uses, and the session each SESSION_BUS
// test runs in, on the X fixture (the desktop portal's backend needs a
// display).
#include "SessionBusDaemon.h"
#include "TestSupport.h"
#include "platform/SessionBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

const char* const addressVariable = "DBUS_SESSION_BUS_ADDRESS";

struct SettleRow {
    const char* name;
    // The bus the address leads to: none (the variable unset), a daemon
    // that answers, a frozen one, or a path nothing listens on.
    enum Bus { unset, answering, frozen, nothingListening } bus;
    bool said;
    bool keepsAddress;
};

class SessionBusSettle : public testing::TestWithParam<SettleRow> {
protected:
    void TearDown() override { qunsetenv(addressVariable); }
};

TEST_P(SessionBusSettle, LeavesOnlyABusThatAnswersInUse) {
    const SettleRow& row = GetParam();
    std::unique_ptr<SessionBusDaemon> daemon;
    QString address;
    if (row.bus == SettleRow::answering || row.bus == SettleRow::frozen) {
        daemon = std::make_unique<SessionBusDaemon>(row.bus == SettleRow::frozen);
        ASSERT_TRUE(daemon->listening);
        address = daemon->address;
    } else if (row.bus == SettleRow::nothingListening) {
        address = QStringLiteral("unix:path=") + TestSupport::uniquePath(QStringLiteral("no-bus-"));
    }
    if (address.isEmpty())
        qunsetenv(addressVariable);
    else
        qputenv(addressVariable, address.toUtf8());

    const std::optional<QString> said = SessionBus::settle();

    EXPECT_EQ(said, row.said ? std::optional(SessionBus::unansweredMessage) : std::nullopt);
    EXPECT_EQ(qEnvironmentVariable(addressVariable),
              row.keepsAddress ? address : QString::fromLatin1(SessionBus::noBusAddress));
    EXPECT_EQ(SessionBus::isAbsent(), !row.keepsAddress);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionBusSettle,
                         testing::Values(SettleRow{"no_address_means_no_bus", SettleRow::unset, false, false},
                                         SettleRow{"a_bus_that_answers", SettleRow::answering, false, true},
                                         SettleRow{"a_frozen_bus", SettleRow::frozen, true, false},
                                         // Every library finds that out at once by itself.
                                         SettleRow{"nothing_listening", SettleRow::nothingListening, false, true}),
                         TestSupport::RowName());

// The processes whose environment holds the mark.
QStringList processesMarked(const QString& mark) {
    const QByteArray entry = "VANTREL_SESSION_MARK=" + mark.toLatin1();
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(entry)) continue;
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        found.append(pid + u' ' + (name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.readAll().trimmed()) : ""));
    }
    return found;
}

struct SessionRow {
    const char* name;
    // A shell command run in the session.
    QString command;
};

class TestSession : public testing::TestWithParam<SessionRow> {};

// A test's session ends with everything started in it, whether the services
// the bus started were still starting or had answered: no process of it is
// left, and none holds the test's output, which ctest reads to its end (here
// cat, whose pipeline ends only once every writer has closed the pipe).
TEST_P(TestSession, EndsWithEverythingStartedInIt) {
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service")))
        << "xdg-desktop-portal is not installed (scripts/packages.txt)";
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTREL_SESSION_MARK"), mark);
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" sh -c \"$1\" | cat"),
                                     QStringLiteral(SESSION_BUS_PROGRAM), GetParam().command});
    const bool ended = run.waitForFinished(TestSupport::stateDeadline);
    const QStringList left = processesMarked(mark);
    for (const QString& process : left)
        ::kill(pid_t(process.section(u' ', 0, 0).toInt()), SIGKILL);
    ASSERT_TRUE(ended) << "the session's output was held open by: " << left.join(u", ").toStdString();
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(left, QStringList());
}

// A question that starts its service by D-Bus activation; without a reply
// asked for, the session ends while the service starts.
QString ask(const QString& service, const QString& path, const QString& method) {
    return QStringLiteral("dbus-send --session --type=method_call --dest=%1 %2 %3").arg(service, path, method);
}

QString askAndWait(const QString& service, const QString& path, const QString& method) {
    return QStringLiteral("gdbus call --session --timeout 25 --dest %1 --object-path %2 --method %3 >/dev/null")
        .arg(service, path, method);
}

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString accessibility = QStringLiteral("org.a11y.Bus");
const QString accessibilityPath = QStringLiteral("/org/a11y/bus");
const QString ping = QStringLiteral("org.freedesktop.DBus.Peer.Ping");

INSTANTIATE_TEST_SUITE_P(
    Table, TestSession,
    testing::Values(
        SessionRow{"portal_still_starting",
                   ask(portal, portalPath,
                       QStringLiteral("org.freedesktop.portal.Settings.Read string:org.freedesktop.appearance "
                                      "string:color-scheme"))},
        SessionRow{"portal_answered", askAndWait(portal, portalPath, ping)},
        SessionRow{"accessibility_bus_still_starting",
                   ask(accessibility, accessibilityPath, QStringLiteral("org.a11y.Bus.GetAddress"))},
        SessionRow{"accessibility_bus_answered",
                   askAndWait(accessibility, accessibilityPath, QStringLiteral("org.a11y.Bus.GetAddress"))},
        SessionRow{"keyring_still_starting",
                   ask(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"), ping)},
        // A daemon of the test's own, gone into the background.
        SessionRow{"daemon_of_the_test", QStringLiteral("setsid sleep 600 &")}),
    TestSupport::RowName());

} // namespace
