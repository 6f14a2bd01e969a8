/*
 * Drives LinearConnectionController against a local tracker service, a settings store and a test
 * keyring, from typing a key to saving or removing it. A key goes through checkKey first, which
 * fills the team picker and enables saving; the save and disconnect buttons then start keyring
 * calls that end later, through the event loop. Tests therefore check the waiting message right
 * after a click and pump events before they check the outcome. A save writes the team to settings
 * only after the keyring has taken the key, and a keyring that stays silent past its bound leaves
 * settings untouched.
 */
#include "AnalyticsHarness.h"
#include "AwaitTask.h"
#include "LocalService.h"
#include "TestKeyring.h"
#include "TestSupport.h"

#include "app/reporting/LinearConnectionController.h"
#include "platform/DefaultsStore.h"
#include "reporting/KeyringCalls.h"
#include "reporting/ReportSentences.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

// The tracker accepts this exact text, so tests derive wrong or padded keys from it and compare
// the sent header and the stored secret with its bytes.
const QString key = QStringLiteral("lin_api_window_key");

// The window over a tracker that knows key and two teams, a settings suite
// of its own and the test's keyring, opening links into a list.
struct ConnectionFixture {
    // The keyring is started here so that it runs before make builds a window.
    ConnectionFixture()
        : tracker(LocalService::Kind::tracker, {{"web_host", "issues.vantrel.test"}, {"key", key}, {"teams", 2}}) {
        TestKeyring::start();
    }

    // Each call builds a fresh window over the same settings and tracker, which lets a test open a
    // second one to see what a restart would show. The callbacks capture the fixture, so it must
    // outlive its windows; declaring the window after the fixture ensures that. A short
    // keyringBound makes a silent keyring time out within the test.
    std::unique_ptr<LinearConnectionController>
    make(std::chrono::milliseconds keyringBound = KeyringCalls::defaultBound) {
        LinearConnectionController::Services services;
        services.keyringBound = keyringBound;
        services.endpoints = {};
        services.endpoints.tracker = tracker.url(QStringLiteral("/graphql"));
        services.endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
        services.endpoints.tls = TestAuthority::shared().clientTls();
        services.defaults = harness.defaults;
        services.openLink = [this](const QUrl& address) { opened.append(address); };
        auto window = std::make_unique<LinearConnectionController>(std::move(services));
        window->onSave = [this] { ++saves; };
        return window;
    }

    // Parses the raw bytes in settings instead of calling the controller's own storedTeam, so the
    // tests pin the written JSON fields. An absent entry gives nullopt, while bytes that are not a
    // JSON object would give an empty object.
    std::optional<QJsonObject> storedTeam() const {
        const std::optional<QByteArray> data = harness.defaults->data(LinearConnectionController::teamKey);
        if (!data) return std::nullopt;
        return QJsonDocument::fromJson(*data).object();
    }

    LocalService tracker;
    AnalyticsHarness harness;
    QList<QUrl> opened;
    // Counts onSave calls, which follow a completed disconnect as well as a completed save: one of
    // each gives 2.
    int saves = 0;
};

TEST(LinearConnection, BlankKeyAsksForOneAndSendsNothing) {
    ConnectionFixture fixture;
    auto window = fixture.make();
    // Spaces alone count as no key, so the check ends before the tracker is contacted.
    window->keyField().setText(QStringLiteral("    "));
    awaitTask(window->checkKey());
    EXPECT_EQ(window->message(), QStringLiteral("Paste a personal API key first."));
    EXPECT_TRUE(fixture.tracker.requests().isEmpty());
    EXPECT_FALSE(window->saveButton().isEnabled());
}

TEST(LinearConnection, KeyWithAControlCharacterIsRefusedBeforeAnyRequest) {
    ConnectionFixture fixture;
    auto window = fixture.make();
    // The control character sits inside the key, so trimming the ends cannot remove it and the
    // check has to refuse the text.
    window->keyField().setText(QStringLiteral("lin_api\u0007key"));
    awaitTask(window->checkKey());
    EXPECT_EQ(window->message(), ReportSentences::keyHasControlCharacters);
    EXPECT_TRUE(fixture.tracker.requests().isEmpty());
    // A refused check must hand the controls back, or the user could not correct the key and try
    // again.
    EXPECT_TRUE(window->connectButton().isEnabled());
    EXPECT_TRUE(window->keyField().isEnabled());
}

TEST(LinearConnection, CheckedKeyIsSavedToTheKeyringAndTheTeamToSettings) {
    ConnectionFixture fixture;
    // The team is stored before the window is made because the window's first message already
    // depends on it. It is the tracker's second team, so the preselection expected below, index 1,
    // differs from the picker's default of 0.
    LinearConnectionController::setStoredTeam(
        *fixture.harness.defaults,
        LinearTeam{QStringLiteral("team-2"), QStringLiteral("Team 2"), QStringLiteral("T2")});
    auto window = fixture.make();
    EXPECT_TRUE(window->message().startsWith(QStringLiteral("Connected to Team 2. ")));
    // The padding must be gone from both the Authorization header and the keyring item, which are
    // compared with the bare key below.
    window->keyField().setText(QStringLiteral("  ") + key + QStringLiteral(" "));
    awaitTask(window->checkKey());
    ASSERT_EQ(window->teamPicker().count(), 2);
    EXPECT_EQ(window->teamPicker().itemText(0), QStringLiteral("Team 1 (T1)"));
    EXPECT_EQ(window->teamPicker().itemText(1), QStringLiteral("Team 2 (T2)"));
    EXPECT_EQ(window->teamPicker().currentIndex(), 1);
    EXPECT_TRUE(window->saveButton().isEnabled());
    EXPECT_EQ(window->message(),
              QStringLiteral("Choose the team for Vantrel reports, then save. No report has been sent."));
    // One request both checks the key and brings the teams.
    ASSERT_EQ(fixture.tracker.requests().size(), 1);
    EXPECT_EQ(fixture.tracker.requests().front().header("Authorization"), key.toUtf8());

    // Picking the other team makes the write visible: settings hold team-2 until the save
    // completes and team-1 afterwards.
    window->teamPicker().setCurrentIndex(0);
    // Shown first, so that being hidden later proves that the completed save closed the window.
    window->show();
    window->saveButton().click();
    EXPECT_EQ(window->message(), QStringLiteral("Saving the key in the keyring…"));
    EXPECT_FALSE(window->saveButton().isEnabled());
    EXPECT_FALSE(window->disconnectButton().isEnabled());
    // Nothing is claimed, and no team written, before the keyring answers.
    EXPECT_EQ(fixture.storedTeam(), (QJsonObject{{"id", "team-2"}, {"name", "Team 2"}, {"key", "T2"}}));
    EXPECT_EQ(fixture.saves, 0);
    // Waiting runs the event loop, which delivers the keyring's answer; until then the click has
    // only started the save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.saves == 1; }, TestSupport::stateDeadline));
    EXPECT_EQ(TestKeyring::lookedUp(), key.toUtf8());
    EXPECT_EQ(fixture.storedTeam(), (QJsonObject{{"id", "team-1"}, {"name", "Team 1"}, {"key", "T1"}}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->keyField().text().isEmpty());
    EXPECT_EQ(fixture.saves, 1);
    // A new window reads the team from settings, so this shows that the connection outlasts the
    // window that made it.
    EXPECT_TRUE(fixture.make()->message().startsWith(QStringLiteral("Connected to Team 1. ")));

    // The window is hidden by now but still alive, and its button still works when clicked from
    // code.
    window->disconnectButton().click();
    EXPECT_EQ(window->message(), QStringLiteral("Removing the key from the keyring…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.saves == 2; }, TestSupport::stateDeadline));
    EXPECT_EQ(TestKeyring::itemCount(), 0);
    EXPECT_EQ(fixture.storedTeam(), std::nullopt);
    EXPECT_EQ(window->message(), QStringLiteral("Disconnected. Saved reports remain on this computer. Pending "
                                                "reports will wait for a connection."));
    EXPECT_EQ(fixture.saves, 2);
    EXPECT_TRUE(fixture.make()->message().startsWith(QStringLiteral("Create a personal API key")));
}

TEST(LinearConnection, EditedKeyMustBeCheckedAgain) {
    ConnectionFixture fixture;
    auto window = fixture.make();
    window->keyField().setText(key);
    awaitTask(window->checkKey());
    ASSERT_TRUE(window->saveButton().isEnabled());
    // One added character makes the text differ from the checked key. The save must then stop
    // before the keyring and settings, since the new text was never accepted by the tracker.
    window->keyField().setText(key + QStringLiteral("x"));
    window->saveButton().click();
    EXPECT_EQ(window->message(), QStringLiteral("The key changed. Check it again before saving."));
    EXPECT_FALSE(window->saveButton().isEnabled());
    EXPECT_EQ(TestKeyring::itemCount(), 0);
    EXPECT_EQ(fixture.storedTeam(), std::nullopt);
}

TEST(LinearConnection, UnknownKeyShowsTheTrackersSentence) {
    ConnectionFixture fixture;
    auto window = fixture.make();
    window->keyField().setText(QStringLiteral("lin_api_wrong"));
    awaitTask(window->checkKey());
    EXPECT_FALSE(window->checkedKey());
    EXPECT_FALSE(window->saveButton().isEnabled());
    // The wording is left open here: the message need only be present and no longer the progress
    // text, so a check that never finished would fail.
    EXPECT_FALSE(window->message().isEmpty());
    EXPECT_NE(window->message(), QStringLiteral("Checking team access…"));
}

// When a key cannot be checked, Check Key says what this build does; no
// report is involved, so none is named.
struct CheckRow {
    // One way a check can fail. The replies override what the tracker answers, with "0" standing
    // for the first request, and hasTracker decides whether the window is given an endpoint at
    // all.
    const char* name;
    bool hasTracker;
    QJsonObject replies;
    QString message;
};

class KeyCheckFailure : public testing::TestWithParam<CheckRow> {};

TEST_P(KeyCheckFailure, SaysWhatThisBuildDoesAndNamesNoReport) {
    const CheckRow& row = GetParam();
    // The key is right and two teams exist, so without the row's replies or its missing endpoint
    // the check would succeed. The service runs even for the row without a tracker, which lets the
    // request count prove that nothing was sent.
    const LocalService tracker(
        LocalService::Kind::tracker,
        {{"web_host", "issues.vantrel.test"}, {"key", key}, {"teams", 2}, {"replies", row.replies}});
    AnalyticsHarness harness;
    LinearConnectionController::Services services;
    services.endpoints = {};
    if (row.hasTracker) {
        services.endpoints.tracker = tracker.url(QStringLiteral("/graphql"));
        services.endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
        services.endpoints.tls = TestAuthority::shared().clientTls();
    }
    services.defaults = harness.defaults;
    LinearConnectionController window(std::move(services));
    window.keyField().setText(key);
    awaitTask(window.checkKey());
    EXPECT_EQ(window.message(), row.message);
    EXPECT_FALSE(window.message().contains(QStringLiteral("report"), Qt::CaseInsensitive));
    EXPECT_FALSE(window.saveButton().isEnabled());
    // Exactly one request also shows that a dropped connection or a 503 is not retried.
    EXPECT_EQ(tracker.requests().size(), row.hasTracker ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyCheckFailure,
    testing::Values(
        CheckRow{"no_tracker_in_this_build",
                 false,
                 {},
                 QStringLiteral("This build of Vantrel does not connect to Linear, so no key can be checked.")},
        CheckRow{"connection_dropped",
                 true,
                 {{"0", QJsonObject{{"drop", true}}}},
                 QStringLiteral("Linear could not be reached. Check your connection and try again.")},
        CheckRow{"tracker_unavailable",
                 true,
                 {{"0", QJsonObject{{"status", 503}, {"body", "{}"}, {"headers", QJsonObject()}}}},
                 QStringLiteral("Linear is unavailable (HTTP 503). Try again later.")}),
    TestSupport::RowName());

TEST(LinearConnection, StoredTeamThatIsNotTeamJsonIsIgnored) {
    ConnectionFixture fixture;
    // This is valid JSON, but the id is a number and the name and key are missing. Such an entry
    // must read as no team, and the window must start as if never connected.
    fixture.harness.defaults->set(LinearConnectionController::teamKey, QByteArray("{\"id\":1}"));
    EXPECT_EQ(LinearConnectionController::storedTeam(*fixture.harness.defaults), std::nullopt);
    EXPECT_TRUE(fixture.make()->message().startsWith(QStringLiteral("Create a personal API key")));
}

// Counts the main thread's timer ticks while the window says it waits.
struct TicksWhile {
    // The window is held by reference and read on each tick, so the ticker must stop or be
    // destroyed before the window goes. Each comparison adds 1 or 0. A blocked main thread
    // delivers no timeouts, so a count above zero proves that events kept running during the wait.
    TicksWhile(const LinearConnectionController& window, const QString& waiting) {
        QObject::connect(&ticker, &QTimer::timeout, [this, &window, waiting] { ticks += window.message() == waiting; });
        ticker.start(10);
    }
    QTimer ticker;
    int ticks = 0;
};

TEST(LinearConnection, KeyringThatDoesNotAnswerNeitherFreezesTheWindowNorClaimsTheSave) {
    ConnectionFixture fixture;
    // Two seconds is short enough for the test to reach the bound, yet leaves room for many 10 ms
    // ticks, about 200 on an idle loop.
    auto window = fixture.make(std::chrono::milliseconds(2'000));
    window->keyField().setText(key);
    awaitTask(window->checkKey());
    ASSERT_TRUE(window->saveButton().isEnabled());
    window->show();
    // The keyring stays silent while this object lives, which covers every save and removal below.
    // The key check before it needs only the tracker.
    const TestKeyring::Stopped stopped;

    const QString saving = QStringLiteral("Saving the key in the keyring…");
    TicksWhile saveWait(*window, saving);
    window->saveButton().click();
    EXPECT_EQ(window->message(), saving);
    EXPECT_FALSE(window->saveButton().isEnabled());
    EXPECT_FALSE(window->keyField().isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->message() != saving; }, TestSupport::stateDeadline));
    EXPECT_GT(saveWait.ticks, 0);
    EXPECT_EQ(window->message(), KeyringCalls::lateSave);
    // A late keyring may still store the key, but without its answer the window writes no team,
    // reports no save and stays open.
    EXPECT_EQ(fixture.storedTeam(), std::nullopt);
    EXPECT_EQ(fixture.saves, 0);
    EXPECT_TRUE(window->isVisible());
    // The same key can be saved again once the keyring answers.
    EXPECT_TRUE(window->saveButton().isEnabled());
    EXPECT_TRUE(window->disconnectButton().isEnabled());

    const QString removing = QStringLiteral("Removing the key from the keyring…");
    TicksWhile removalWait(*window, removing);
    window->disconnectButton().click();
    EXPECT_EQ(window->message(), removing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->message() != removing; }, TestSupport::stateDeadline));
    EXPECT_GT(removalWait.ticks, 0);
    EXPECT_EQ(window->message(), KeyringCalls::lateRemoval);
    EXPECT_EQ(fixture.saves, 0);

    // Closing the window, then its end (a quit), while a call hangs: neither
    // waits for the keyring.
    saveWait.ticker.stop();
    // Both tickers read the window, which is destroyed below while they are still in scope; a tick
    // after that would use a dead reference.
    removalWait.ticker.stop();
    // Starts another removal that gets no answer, so the window is destroyed with a call still
    // outstanding.
    window->disconnectButton().click();
    window->close();
    QElapsedTimer ending;
    ending.start();
    window.reset();
    // Far less than the 25 s a D-Bus call waits for its answer.
    EXPECT_LT(ending.elapsed(), 10'000);
}

TEST(LinearConnection, KeyringThatAsksToBeUnlockedIsGivenUpOnAtItsBound) {
    ConnectionFixture fixture;
    auto window = fixture.make(std::chrono::milliseconds(2'000));
    window->keyField().setText(key);
    awaitTask(window->checkKey());
    window->show();
    // A new item in a locked keyring: the keyring asks, in a window of its
    // own, for the password, which nobody types.
    TestKeyring::lock();
    const QString saving = QStringLiteral("Saving the key in the keyring…");
    // The ticks show that the window stays responsive while the keyring's own prompt is open.
    TicksWhile saveWait(*window, saving);
    window->saveButton().click();
    EXPECT_EQ(window->message(), saving);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->message() != saving; }, TestSupport::stateDeadline));
    saveWait.ticker.stop();
    EXPECT_GT(saveWait.ticks, 0);
    EXPECT_EQ(window->message(), KeyringCalls::lateSave);
    EXPECT_EQ(fixture.storedTeam(), std::nullopt);
    EXPECT_EQ(fixture.saves, 0);
    // Giving up leaves the checked key in place, so the user can unlock the keyring and save again
    // without another check.
    EXPECT_TRUE(window->saveButton().isEnabled());
}

TEST(LinearConnection, ApiSettingsOpenOnTheTrackersHost) {
    ConnectionFixture fixture;
    auto window = fixture.make();
    // The link is built from trackerWebHost, not from the local service's own address, and needs
    // no key. The openLink callback records it, so no browser opens.
    window->openSettings();
    ASSERT_EQ(fixture.opened.size(), 1);
    EXPECT_EQ(fixture.opened.front(), QUrl(QStringLiteral("https://issues.vantrel.test/settings/api")));
}

} // namespace
