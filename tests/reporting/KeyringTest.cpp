#include "reporting/LinearKeychain.h"
#include "reporting/ReportError.h"
#include "reporting/ReportOutbox.h"
#include "reporting/UuidText.h"

#include "AwaitTask.h"
#include "LocalService.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

const QString readFailure = QStringLiteral("The keyring could not be read. Unlock your login keyring and try again.");

QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QStringList itemAttributes() {
    return {QStringLiteral("service"), LinearKeychain::service, QStringLiteral("account"), LinearKeychain::account};
}

// The key as any other program reads it from the keyring.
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

QString failureOf(const std::function<void()>& operation) {
    try {
        operation();
        return QStringLiteral("succeeded");
    } catch (const ReportError& error) {
        return error.message();
    }
}

// Every test runs in a D-Bus session of its own (ctest's SESSION_BUS), in
// which this starts a keyring daemon and unlocks its login keyring with a
// password given on its standard input.
class Keyring : public testing::Test {
protected:
    void SetUp() override {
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

    // The Secret Service's own Lock method on the login collection.
    static void lockKeyring() {
        QDBusMessage lock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(
            QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(lock);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
};

TEST_F(Keyring, SavedKeyIsTheExactValueOfOneItem) {
    const QString key = QStringLiteral("  lin_api_key with spaces \u00E9 ");
    LinearKeychain::saveKey(QStringLiteral("first key"));
    LinearKeychain::saveKey(key);
    EXPECT_EQ(lookedUp(), key.toUtf8());
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(LinearKeychain::readKey(), key);
}

TEST_F(Keyring, MissingItemReadsAsNothingAndDeletesQuietly) {
    EXPECT_EQ(LinearKeychain::readKey(), std::nullopt);
    EXPECT_NO_THROW(LinearKeychain::deleteKey());
    LinearKeychain::saveKey(QString());
    EXPECT_EQ(LinearKeychain::readKey(), QString());
    LinearKeychain::deleteKey();
    EXPECT_EQ(LinearKeychain::readKey(), std::nullopt);
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(Keyring, ValueThatIsNotUtf8IsAReadFailure) {
    run(QStringLiteral("secret-tool"),
        QStringList{QStringLiteral("store"), QStringLiteral("--label=broken")} + itemAttributes(), "key\xff\xfe");
    EXPECT_EQ(failureOf([] { LinearKeychain::readKey(); }), readFailure);
}

TEST_F(Keyring, LockedKeyringIsAReadFailureAndAsksNothing) {
    LinearKeychain::saveKey(QStringLiteral("kept"));
    lockKeyring();
    EXPECT_EQ(failureOf([] { LinearKeychain::readKey(); }), readFailure);
}

TEST_F(Keyring, OutboxDeliversAnOlderTeamReportWithTheStoredKey) {
    const QString key = QStringLiteral("lin_api_outbox");
    LinearKeychain::saveKey(key);
    const LocalService tracker(LocalService::Kind::tracker, {{"web_host", "issues.vantrel.test"}, {"key", key}});
    ReportOutbox::Services services = ReportOutbox::Services::system();
    services.endpoints = {};
    services.endpoints.tracker = tracker.url(QStringLiteral("/graphql"));
    services.endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
    services.endpoints.tls = TestAuthority::shared().clientTls();
    services.analytics = nullptr;
    ReportOutbox outbox(TestSupport::newFolder(QStringLiteral("team-outbox-")), services);
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral("Old report");
    outbox.storeRecord(
        SavedReport{report, LinearTeam{QStringLiteral("team-7"), QStringLiteral("Seven"), QStringLiteral("VTL")}});
    awaitTask(outbox.deliverPending());
    const SavedReportSummary& sent = outbox.records().first();
    ASSERT_TRUE(sent.receipt) << sent.lastError.value_or(QString()).toStdString();
    EXPECT_EQ(sent.receipt->id, UuidText::upper(report.id));
    const QList<LocalService::Request> requests = tracker.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].header("Authorization"), key.toUtf8());

    // The next older report finds the keyring locked and keeps the sentence.
    lockKeyring();
    SupportReport another({}, {}, QDateTime::currentDateTimeUtc());
    outbox.storeRecord(
        SavedReport{another, LinearTeam{QStringLiteral("team-7"), QStringLiteral("Seven"), QStringLiteral("VTL")}});
    awaitTask(outbox.deliverPending());
    EXPECT_EQ(outbox.records().first().lastError, readFailure);
    EXPECT_EQ(tracker.requests().size(), 2);
}

} // namespace
