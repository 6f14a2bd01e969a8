/*
 * Runs the keychain functions, the bounded off-thread calls and the report outbox against a live
 * keyring that the fixture starts for each test. Values stored through LinearKeychain are also
 * looked up through the TestKeyring helpers, so a save and a read that share a mistake still show.
 * Tests that lock or stop the keyring store a key first, which keeps a missing item from passing
 * for the failure under test. Failures are compared as whole sentences by way of failureOf.
 */
#include "reporting/KeyringCalls.h"
#include "reporting/LinearKeychain.h"
#include "reporting/ReportError.h"
#include "reporting/ReportOutbox.h"
#include "reporting/UuidText.h"

#include "AwaitTask.h"
#include "LocalService.h"
#include "TestKeyring.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

const QString readFailure = QStringLiteral("The keyring could not be read. Unlock your login keyring and try again.");

using TestKeyring::itemAttributes;
using TestKeyring::itemCount;
using TestKeyring::lookedUp;
using TestKeyring::run;

// Gives "succeeded" when nothing is thrown, so an absent failure shows as a string mismatch. Only
// ReportError becomes text; another exception leaves the function and fails the test.
QString failureOf(const std::function<void()>& operation) {
    try {
        operation();
        return QStringLiteral("succeeded");
    } catch (const ReportError& error) {
        return error.message();
    }
}

// The task is moved into awaitTask, which is sound because the wrapped operation runs once. The
// task's error surfaces when it is awaited, inside the other overload's try block.
QString failureOf(QCoro::Task<> call) {
    return failureOf([&call] { awaitTask(std::move(call)); });
}

// Every test runs in a D-Bus session of its own (ctest's SESSION_BUS), in
// which this starts a keyring daemon and unlocks its login keyring with a
// password given on its standard input.
class Keyring : public testing::Test {
protected:
    void SetUp() override { TestKeyring::start(); }
};

// The spaces at both ends and the non-ASCII letter would reveal trimming or a lossy encoding. The
// count of one after two saves shows that the second replaces the first.
TEST_F(Keyring, SavedKeyIsTheExactValueOfOneItem) {
    const QString key = QStringLiteral("  lin_api_key with spaces \u00E9 ");
    LinearKeychain::saveKey(QStringLiteral("first key"));
    LinearKeychain::saveKey(key);
    EXPECT_EQ(lookedUp(), key.toUtf8());
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(LinearKeychain::readKey(), key);
}

// An empty key still counts as an item: it reads back as an empty string, while nullopt is kept
// for an absent item.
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
    // The bytes 0xFF and 0xFE never occur in UTF-8, and saveKey takes a QString, so secret-tool
    // has to store this value.
    run(QStringLiteral("secret-tool"),
        QStringList{QStringLiteral("store"), QStringLiteral("--label=broken")} + itemAttributes(), "key\xff\xfe");
    EXPECT_EQ(failureOf([] { LinearKeychain::readKey(); }), readFailure);
}

TEST_F(Keyring, LockedKeyringIsAReadFailureAndAsksNothing) {
    LinearKeychain::saveKey(QStringLiteral("kept"));
    TestKeyring::lock();
    EXPECT_EQ(failureOf([] { LinearKeychain::readKey(); }), readFailure);
}

TEST_F(Keyring, OutboxDeliversAnOlderTeamReportWithTheStoredKey) {
    const QString key = QStringLiteral("lin_api_outbox");
    LinearKeychain::saveKey(key);
    const LocalService tracker(LocalService::Kind::tracker, {{"web_host", "issues.vantrel.test"}, {"key", key}});
    ReportOutbox::Services services = ReportOutbox::Services::system();
    // Clearing the endpoints first leaves just the ones set below, so the outbox talks to the
    // local tracker and nothing else.
    services.endpoints = {};
    services.endpoints.tracker = tracker.url(QStringLiteral("/graphql"));
    services.endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
    services.endpoints.tls = TestAuthority::shared().clientTls();
    services.analytics = nullptr;
    ReportOutbox outbox(TestSupport::newFolder(QStringLiteral("team-outbox-")), services);
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral("Old report");
    awaitTask(outbox.storeRecord(
        SavedReport{report, LinearTeam{QStringLiteral("team-7"), QStringLiteral("Seven"), QStringLiteral("VTL")}}));
    awaitTask(outbox.deliverPending());
    const SavedReportSummary& sent = outbox.records().first();
    ASSERT_TRUE(sent.receipt) << sent.lastError.value_or(QString()).toStdString();
    EXPECT_EQ(sent.receipt->id, UuidText::upper(report.id));
    const QList<LocalService::Request> requests = tracker.requests();
    // The first request looks for an existing issue and the second creates it, so requests[1] is
    // the creation.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].header("Authorization"), key.toUtf8());

    // The next older report finds the keyring locked and keeps the sentence.
    TestKeyring::lock();
    SupportReport another({}, {}, QDateTime::currentDateTimeUtc());
    awaitTask(outbox.storeRecord(
        SavedReport{another, LinearTeam{QStringLiteral("team-7"), QStringLiteral("Seven"), QStringLiteral("VTL")}}));
    awaitTask(outbox.deliverPending());
    EXPECT_EQ(outbox.records().first().lastError, readFailure);
    // The count stays at two: without a key, nothing is sent for the second report.
    EXPECT_EQ(tracker.requests().size(), 2);
}

TEST_F(Keyring, CallsOffTheMainThreadStoreReadAndRemoveTheOneItem) {
    KeyringCalls calls;
    awaitTask(calls.saveKey(QStringLiteral("first")));
    awaitTask(calls.saveKey(QStringLiteral("second")));
    EXPECT_EQ(lookedUp(), QByteArray("second"));
    EXPECT_EQ(itemCount(), 1);
    // The cancel object is handed on to readKey so the call can be ended early; the second
    // argument is the sentence for a read that passes its bound.
    EXPECT_EQ(awaitTask(calls.run([](const KeyringCancel& cancel) { return LinearKeychain::readKey(&cancel); },
                                  KeyringCalls::lateRead)),
              QStringLiteral("second"));
    awaitTask(calls.deleteKey());
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(Keyring, CallsToAKeyringThatDoesNotAnswerEndAtTheirBoundWhileTheMainThreadRuns) {
    LinearKeychain::saveKey(QStringLiteral("stored before"));
    const TestKeyring::Stopped stopped;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    KeyringCalls calls(std::chrono::milliseconds(1'500));
    EXPECT_EQ(failureOf(calls.saveKey(QStringLiteral("never stored"))), KeyringCalls::lateSave);
    // The ticker fires every 10 ms, so a bound of 1500 ms leaves room for about 150 ticks. Zero
    // would mean that waiting for the save blocked the event loop.
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(failureOf(calls.deleteKey()), KeyringCalls::lateRemoval);
    EXPECT_EQ(failureOf([&] {
                  awaitTask(calls.run([](const KeyringCancel& cancel) { return LinearKeychain::readKey(&cancel); },
                                      KeyringCalls::lateRead));
              }),
              KeyringCalls::lateRead);
}

TEST_F(Keyring, EndingTheCallsWhileTheKeyringHangsDoesNotWaitForIt) {
    LinearKeychain::saveKey(QStringLiteral("stored before"));
    const TestKeyring::Stopped stopped;
    QElapsedTimer clock;
    clock.start();
    // Held by pointer so that it can be destroyed while the save is still pending; the task
    // outlives it and must still finish, with the sentence for a late save.
    auto calls = std::make_unique<KeyringCalls>();
    QCoro::Task<> save = calls->saveKey(QStringLiteral("never stored"));
    calls.reset();
    // The call was cancelled, not waited for until its bound.
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(KeyringCalls::defaultBound).count());
    EXPECT_EQ(failureOf(std::move(save)), KeyringCalls::lateSave);
}

} // namespace
