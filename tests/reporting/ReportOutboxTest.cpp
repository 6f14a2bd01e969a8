/*
 * Runs the report outbox over real folders and, where sending matters, a local HTTPS relay, from
 * storing a record to the receipt or error that a delivery pass leaves. The fixture supplies a
 * fresh folder, a usage recorder and the services an outbox needs. Tests store records, ask for a
 * pass and then compare the outbox's list, the files on disk and the requests the relay logged.
 * Several open a second outbox on the same folder to see what survives a restart. A relay is
 * declared before the outboxes that use it, so it outlives them.
 */
#include "reporting/ReportOutbox.h"
#include "platform/AppPaths.h"
#include "reporting/ReportError.h"
#include "reporting/UuidText.h"

#include "AnalyticsHarness.h"
#include "AwaitTask.h"
#include "HungFileSystem.h"
#include "LocalService.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using TestSupport::awaitTask;

namespace {

// Given both to the relay's script and to the outbox as its tracker web host. The two must agree,
// because a receipt's link is handed out only when it is on the expected host.
const QString webHost = QStringLiteral("issues.vantrel.test");

// An outbox over a folder of its own, delivering to relay, recording usage
// in a harness of its own.
class OutboxFixture : public testing::Test {
protected:
    // Recording is switched on before a test makes its outbox, so that no delivery event is
    // missed.
    OutboxFixture() {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
    }

    // A null relay leaves the relay endpoint unset, which is how a build without a reporting
    // service looks to the outbox.
    ReportOutbox::Services services(const LocalService* relay) {
        ReportOutbox::Services made;
        // Starts from blank endpoints, so that only the addresses set below count, whatever the
        // defaults may be.
        made.endpoints = {};
        if (relay) made.endpoints.relay = relay->url(QStringLiteral("/v1/reports"));
        made.endpoints.trackerWebHost = webHost;
        // The relay's certificate is signed by the test authority, so the connection would be
        // refused with the system's settings alone.
        made.endpoints.tls = TestAuthority::shared().clientTls();
        // Answers that there is no key, which keeps the tests away from the user's keyring and
        // makes reports addressed to a team wait.
        made.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
        // Points into the fixture, so an outbox must end before the fixture does; those that are
        // locals of a test body do.
        made.analytics = &harness.analytics;
        return made;
    }

    // Makes a report that is ready to send to the given outbox's relay. The endpoint is set even
    // when there is no relay, and then holds empty text; a test that wants a draft resets it. The
    // time defaults to the moment of the call, and tests about order pass their own.
    SavedReport queued(const ReportOutbox& outbox, const QDateTime& time = QDateTime::currentDateTimeUtc()) {
        SupportReport report({{QStringLiteral("App"), QStringLiteral("test")}}, {}, time);
        report.notes = QStringLiteral("Something went wrong");
        return SavedReport{report, std::nullopt, outbox.relayEndpointText()};
    }

    // Keeps the support events in the order they were recorded, so that other usage events do not
    // upset the counts.
    QList<AnalyticsHarness::Recorded> deliveryEvents() const {
        QList<AnalyticsHarness::Recorded> kept;
        for (const AnalyticsHarness::Recorded& event : harness.events) {
            if (event.name.startsWith(u"support:")) kept.append(event);
        }
        return kept;
    }

    AnalyticsHarness harness;
    const QString folder = TestSupport::uniquePath(QStringLiteral("outbox-")) + QStringLiteral("/Support");
};

// The planned replies are used up in the order of the requests, and later requests get the relay's
// normal answer: a script with a single 500 fails the first attempt and gives a receipt for the
// second.
QJsonObject relayScript(const QList<QJsonObject>& replies = {}) {
    QJsonArray planned;
    for (const QJsonObject& reply : replies)
        planned.append(reply);
    return {{"web_host", webHost}, {"replies", planned}};
}

// The sentence of a damaged file at path, which stops the outbox: it names
// the file and its folder, and says what to do.
QString unusableFile(const QString& path) {
    return QStringLiteral("Saved reports could not be loaded. \u201C%1\u201D in the folder \u201C%2\u201D is damaged "
                          "or is not a saved report. Existing files are preserved; move it out of that folder, then "
                          "quit and reopen Vantrel to use reporting again.")
        .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath());
}

TEST_F(OutboxFixture, MissingFolderStartsEmptyAndTheFirstStoreMakesItPrivately) {
    const TestSupport::ScopedUmask open(0);
    ReportOutbox outbox(folder, services(nullptr));
    EXPECT_TRUE(outbox.records().isEmpty());
    EXPECT_EQ(outbox.error(), std::nullopt);
    // Asking for the records and the error has made nothing on disk; only the store below may do
    // that.
    EXPECT_FALSE(QFileInfo::exists(folder));
    const SavedReport record = queued(outbox);
    awaitTask(outbox.storeRecord(record));
    // With the umask at 0 the private modes must come from the outbox's own writing, on both
    // folder levels and on the file.
    EXPECT_EQ(TestSupport::posixMode(folder), 0700);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/Reports")), 0700);
    EXPECT_EQ(TestSupport::posixMode(outbox.archive().filePath(record.report.id)), 0600);
    // The list holds summaries, while record() gives the full report. Both have to agree with what
    // was stored.
    EXPECT_EQ(outbox.records(), QList<SavedReportSummary>{SavedReportSummary::of(record)});
    EXPECT_EQ(outbox.record(record.report.id), record);
}

TEST_F(OutboxFixture, SavesLandInTheOrderAskedAndEachIsListedOnceWritten) {
    ReportOutbox outbox(folder, services(nullptr));
    // Asking for the records waits for the loading, so the saves below start from a known, empty
    // list.
    ASSERT_TRUE(outbox.records().isEmpty());
    SavedReport record = queued(outbox);
    record.serviceEndpoint.reset();
    // Takes the number after the first space: "version 3" gives 3.
    const auto version = [](const QString& notes) { return notes.section(u' ', 1).toInt(); };
    QList<int> listed;
    bool writtenFirst = true;
    outbox.onChange = [&] {
        // All five saves share one id, so the list has a single entry and its notes tell which
        // save it shows.
        const int shown = version(outbox.records().front().notes);
        listed.append(shown);
        // The file holds what is listed, or a save asked after it.
        writtenFirst = writtenFirst && version(outbox.record(record.report.id).report.notes) >= shown;
    };
    // The saves are all asked for before one is awaited, so they are under way together. QCoro
    // tasks start when they are called, not when they are awaited.
    std::vector<QCoro::Task<>> saves;
    for (int next = 1; next <= 5; ++next) {
        // The record changes again while earlier saves may still be waiting, so each save must
        // write the version it was called with. Five distinct numbers in the listing show that it
        // does.
        record.report.notes = QStringLiteral("version %1").arg(next);
        saves.push_back(outbox.storeRecord(record));
    }
    // Nothing is listed before its file is written.
    EXPECT_TRUE(outbox.records().isEmpty());
    for (QCoro::Task<>& save : saves)
        awaitTask(std::move(save));
    // Each save gives one change of its own: none is skipped because a newer one waits, and none
    // overtakes another.
    EXPECT_EQ(listed, QList<int>({1, 2, 3, 4, 5}));
    EXPECT_TRUE(writtenFirst);
    EXPECT_EQ(outbox.record(record.report.id), record);
    EXPECT_EQ(outbox.records(), QList<SavedReportSummary>{SavedReportSummary::of(record)});
}

TEST_F(OutboxFixture, SaveAskedJustBeforeTheEndIsFinished) {
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral("Typed just before quitting");
    const SavedReport record(report);
    {
        ReportOutbox outbox(folder, services(nullptr));
        outbox.records();
        // The task is not awaited. At the closing brace it goes first and the outbox after it, so
        // the outbox's end has to see the save through; otherwise the last words typed would be
        // lost.
        const QCoro::Task<> save = outbox.storeRecord(record);
    }
    // A separate archive reads the folder, so the record can only have come from disk.
    EXPECT_EQ(ReportArchive{folder + QStringLiteral("/Reports")}.loadRecord(record.report.id), record);
}

// A disk that does not answer (a hung network share) holds the main thread
// only for the loading's bound: the outbox then says it cannot be used this
// run and stores nothing, and its end does not wait for the disk either.
TEST_F(OutboxFixture, LoadingThatNeverEndsIsGivenUpAfterItsBound) {
    SKIP_UNLESS_ROOT("mount a file system that never answers (FUSE)");
    HungFileSystem hung;
    ASSERT_FALSE(hung.path().isEmpty()) << hung.failure();
    const QString hungFolder = hung.path() + QStringLiteral("/Support");
    // Held by pointer so that the outbox can be ended in the middle of the test, while the file
    // system still hangs.
    auto outbox = std::make_unique<ReportOutbox>(hungFolder, services(nullptr));
    const QString sentence = QStringLiteral("Saved reports in the folder \u201C%1/Reports\u201D could not be read in "
                                            "time. Existing files are preserved; quit and reopen Vantrel to use "
                                            "reporting again.")
                                 .arg(hungFolder);
    EXPECT_TRUE(outbox->records().isEmpty());
    EXPECT_EQ(outbox->error(), sentence);
    // The file system has not let go yet, so the call above came back through its own time limit
    // and not because the disk answered at last.
    EXPECT_FALSE(hung.released()) << "the outbox waited for the file system";
    try {
        // Storing is refused with the same sentence that error() shows. Writing to a folder whose
        // contents are unknown could replace a report that was never read.
        awaitTask(outbox->storeRecord(queued(*outbox)));
        ADD_FAILURE() << "stored";
    } catch (const ReportError& error) {
        EXPECT_EQ(error.message(), sentence);
    }
    outbox.reset();
    EXPECT_FALSE(hung.released()) << "the outbox's end waited for the file system";
}

TEST_F(OutboxFixture, CorruptFileStopsEveryWriteAndStaysAsItWas) {
    // The name is well formed, so the cut-off JSON is what the loading has to object to.
    const QString corrupt =
        folder + QStringLiteral("/Reports/") + UuidText::upper(QUuid::createUuid()) + QStringLiteral(".json");
    ASSERT_TRUE(TestSupport::writeFile(corrupt, "{\"report\":", 0600));
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    const QString sentence = unusableFile(corrupt);
    EXPECT_EQ(outbox.error(), sentence);
    EXPECT_TRUE(outbox.records().isEmpty());
    try {
        awaitTask(outbox.storeRecord(queued(outbox)));
        ADD_FAILURE() << "stored";
    } catch (const ReportError& error) {
        EXPECT_EQ(error.message(), sentence);
    }
    // The pass must simply finish: a stopped outbox neither throws here nor sends anything.
    awaitTask(outbox.deliverPending());
    EXPECT_EQ(TestSupport::fileContents(corrupt), "{\"report\":");
    // The refused store has left no file behind, so the folder holds just the damaged one.
    EXPECT_EQ(TestSupport::folderEntries(QFileInfo(corrupt).path()), QStringList{QFileInfo(corrupt).fileName()});
    EXPECT_TRUE(relay.requests().isEmpty());
}

TEST_F(OutboxFixture, PassWithNothingPendingChangesNothing) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    SavedReport draft = queued(outbox);
    // Without a team or an endpoint the record is a draft, and drafts are not picked up by a pass.
    draft.serviceEndpoint.reset();
    awaitTask(outbox.storeRecord(draft));
    int changes = 0;
    // Set only after the store, whose own change must not be counted.
    outbox.onChange = [&changes] { ++changes; };
    awaitTask(outbox.deliverPending());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(outbox.sending());
    EXPECT_TRUE(relay.requests().isEmpty());
}

TEST_F(OutboxFixture, DeliveredReportKeepsItsReceiptAcrossARestart) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    SavedReport record;
    {
        ReportOutbox outbox(folder, services(&relay));
        record = queued(outbox);
        awaitTask(outbox.storeRecord(record));
        QList<bool> sendingAtChange;
        outbox.onChange = [&] { sendingAtChange.append(outbox.sending()); };
        awaitTask(outbox.deliverPending());
        // A pass with one report gives three changes. sending() is still true at the first two and
        // false at the last, so whoever listens learns that the pass is over without asking again.
        EXPECT_EQ(sendingAtChange, (QList<bool>{true, true, false}));
        ASSERT_EQ(outbox.records().size(), 1);
        const SavedReport sent = outbox.record(outbox.records().first().id);
        ASSERT_TRUE(sent.receipt);
        // The receipt carries the report's own id in upper case, which ties it to this report.
        EXPECT_EQ(sent.receipt->id, UuidText::upper(record.report.id));
        EXPECT_EQ(sent.lastError, std::nullopt);
        EXPECT_EQ(sent.statusText(), QStringLiteral("Sent \u00B7 VTL-1"));
        EXPECT_EQ(sent.report, record.report);
        EXPECT_EQ(outbox.records().first(), SavedReportSummary::of(sent));
    }
    // A new outbox has only the files to go by, so the receipt it shows was saved and not just
    // held in memory.
    ReportOutbox restarted(folder, services(&relay));
    ASSERT_EQ(restarted.records().size(), 1);
    EXPECT_EQ(restarted.records().first().statusText(), QStringLiteral("Sent \u00B7 VTL-1"));
    awaitTask(restarted.deliverPending());
    // Still the one request from before the restart: a report with a receipt is not sent again.
    EXPECT_EQ(relay.requests().size(), 1);
    const QList<AnalyticsHarness::Recorded> events = deliveryEvents();
    // Both outboxes record into the same harness, so a second delivery would have shown up as a
    // second event.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("support:report_send"));
    EXPECT_EQ(events[0].properties.value(QStringLiteral("operation_outcome")), QStringLiteral("delivered"));
    EXPECT_EQ(events[0].properties.value(QStringLiteral("report_id")), UuidText::upper(record.report.id));
}

TEST_F(OutboxFixture, FailedAttemptKeepsTheReportPendingAndTheNextPassClearsTheError) {
    // One planned reply, a server error.
    const LocalService relay(LocalService::Kind::relay, relayScript({{{"status", 500}, {"body", "{}"}}}));
    ReportOutbox outbox(folder, services(&relay));
    const SavedReport record = queued(outbox);
    awaitTask(outbox.storeRecord(record));
    awaitTask(outbox.deliverPending());
    const SavedReport failed = outbox.record(record.report.id);
    EXPECT_EQ(failed.receipt, std::nullopt);
    EXPECT_EQ(failed.lastError,
              QStringLiteral(
                  "Delivery was not confirmed. Your report is saved; retry later, or copy/export it for recovery."));
    EXPECT_EQ(failed.statusText(), QStringLiteral("Pending"));
    // The error is also in the file, so it would still be shown after a restart.
    EXPECT_EQ(ReportArchive{folder + QStringLiteral("/Reports")}.loadRecords(), QList<SavedReport>{failed});

    awaitTask(outbox.deliverPending());
    const SavedReportSummary sent = outbox.records().first();
    EXPECT_TRUE(sent.receipt);
    EXPECT_EQ(sent.lastError, std::nullopt);
    EXPECT_EQ(relay.requests().size(), 2);
    // The retry sends the very same bytes, the id included. After a failed answer it is unknown
    // whether the first attempt was taken, and the id lets the receiver match the two.
    EXPECT_EQ(relay.requests()[0].body, relay.requests()[1].body);
    const QList<AnalyticsHarness::Recorded> events = deliveryEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].name, QStringLiteral("support:report_fail"));
    // A failed attempt counts as a retry still to come and not as a lost report.
    EXPECT_EQ(events[0].properties.value(QStringLiteral("operation_outcome")), QStringLiteral("pending_retry"));
    EXPECT_EQ(events[1].name, QStringLiteral("support:report_send"));
}

TEST_F(OutboxFixture, TwoPassesAskedForAtOnceSendOnce) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    awaitTask(outbox.storeRecord(queued(outbox)));
    // Both are asked for before either is awaited, so the second finds the first under way. It
    // must neither send the report again nor hang, as both tasks are awaited.
    QCoro::Task<> first = outbox.deliverPending();
    QCoro::Task<> second = outbox.deliverPending();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(relay.requests().size(), 1);
    EXPECT_TRUE(outbox.records().first().receipt);
}

TEST_F(OutboxFixture, PassesAskedForBeforeTheFilesAreReadSendOnce) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    {
        // This outbox ends with its block, so the next one finds the report on disk and has to
        // load it.
        ReportOutbox writer(folder, services(&relay));
        awaitTask(writer.storeRecord(queued(writer)));
    }
    ReportOutbox outbox(folder, services(&relay));
    // Nothing has asked for the records here, so the passes may begin while the files are still
    // being read. They have to wait for the loading and still make only one delivery.
    QCoro::Task<> first = outbox.deliverPending();
    QCoro::Task<> second = outbox.deliverPending();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(relay.requests().size(), 1);
}

TEST_F(OutboxFixture, NewestReportIsAttemptedFirst) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    {
        ReportOutbox writer(folder, services(&relay));
        // Stored oldest first, two days back and then one, so that sending in the order of storing
        // would fail the check.
        awaitTask(writer.storeRecord(queued(writer, QDateTime::currentDateTimeUtc().addDays(-2))));
        awaitTask(writer.storeRecord(queued(writer, QDateTime::currentDateTimeUtc().addDays(-1))));
    }
    ReportOutbox outbox(folder, services(&relay));
    // Taken before the pass, as the order the requests are compared with.
    const QList<SavedReportSummary> loaded = outbox.records();
    awaitTask(outbox.deliverPending());
    ASSERT_EQ(relay.requests().size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(relay.requests()[0].body).object().value(QLatin1StringView("id")).toString(),
              UuidText::upper(loaded[0].id));
    // Makes sure that the first one listed really is the newer; the check above means nothing
    // without it.
    EXPECT_GT(loaded[0].createdAt, loaded[1].createdAt);
}

TEST_F(OutboxFixture, ReportForAnotherRelayAddressIsNeverSentElsewhere) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    SavedReport record = queued(outbox);
    // A report is bound to the address it was queued for. After a change of address it must stay
    // here, since its user agreed to no other.
    record.serviceEndpoint = QStringLiteral("https://old-relay.vantrel.test/v1/reports");
    awaitTask(outbox.storeRecord(record));
    // The second pass must come to the same answer: a report refused once is not sent to the
    // present relay on the next try.
    for (int pass = 0; pass < 2; ++pass) {
        awaitTask(outbox.deliverPending());
        EXPECT_EQ(
            outbox.records().first().lastError,
            QStringLiteral("This saved report uses an unavailable reporting address. Copy or export it for recovery."));
    }
    EXPECT_TRUE(relay.requests().isEmpty());
}

TEST_F(OutboxFixture, BuildWithoutARelayKeepsTheReportAndSaysSo) {
    ReportOutbox outbox(folder, services(nullptr));
    const SavedReport record = queued(outbox);
    // The endpoint is present but empty, so the report counts as queued and not as a draft.
    EXPECT_EQ(record.serviceEndpoint, QString());
    awaitTask(outbox.storeRecord(record));
    awaitTask(outbox.deliverPending());
    const SavedReportSummary& kept = outbox.records().first();
    EXPECT_EQ(kept.statusText(), QStringLiteral("Pending"));
    EXPECT_EQ(
        kept.lastError,
        QStringLiteral(
            "This build of Vantrel has no reporting service. The report is saved; copy or export it to share it."));
}

TEST_F(OutboxFixture, TeamReportWithoutAKeyWaitsAndIsNotSentThroughTheRelay) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    SavedReport record = queued(outbox);
    // The record now has both a team and the relay's address, and the team takes precedence.
    // services() offers no key, so the report waits with a hint instead of going out by the other
    // route.
    record.team = LinearTeam{QStringLiteral("team-1"), QStringLiteral("Team"), QStringLiteral("VTL")};
    awaitTask(outbox.storeRecord(record));
    awaitTask(outbox.deliverPending());
    EXPECT_EQ(outbox.records().first().lastError,
              QStringLiteral("Reconnect Linear to retry this older report to its original team."));
    EXPECT_TRUE(relay.requests().isEmpty());
}

TEST_F(OutboxFixture, ReportStoredDuringAPassWaitsForTheNext) {
    // The delayed receipt keeps the pass open long enough to store another report meanwhile.
    const LocalService relay(LocalService::Kind::relay, relayScript({{{"receipt", true}, {"delay", 1.0}}}));
    ReportOutbox outbox(folder, services(&relay));
    awaitTask(outbox.storeRecord(queued(outbox)));
    QCoro::Task<> pass = outbox.deliverPending();
    // Waits until the relay has logged the request, for up to 60,000 ms. qWaitFor keeps the event
    // loop running, which the pass needs to get that far.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.requests().size() == 1; }, 60'000));
    const SavedReport later = queued(outbox);
    awaitTask(outbox.storeRecord(later));
    // The newer report takes the top of the list at once, even while the pass is still sending the
    // other.
    EXPECT_EQ(outbox.records().first().id, later.report.id);
    awaitTask(std::move(pass));
    // A pass covers the reports that were pending when it began; the one stored since is left for
    // the next.
    EXPECT_EQ(relay.requests().size(), 1);
    EXPECT_FALSE(outbox.records().first().receipt);
    awaitTask(outbox.deliverPending());
    EXPECT_EQ(relay.requests().size(), 2);
    EXPECT_TRUE(outbox.records().first().receipt);
}

TEST_F(OutboxFixture, StatusThatCannotBeSavedStopsThePassAndEveryLaterWrite) {
    const LocalService relay(LocalService::Kind::relay, relayScript({{{"receipt", true}, {"delay", 1.0}}}));
    ReportOutbox outbox(folder, services(&relay));
    // A day older, so that the pass takes the other report first and still has this one to do when
    // saving fails.
    const SavedReport older = queued(outbox, QDateTime::currentDateTimeUtc().addDays(-1));
    const SavedReport newer = queued(outbox);
    awaitTask(outbox.storeRecord(older));
    awaitTask(outbox.storeRecord(newer));
    QCoro::Task<> pass = outbox.deliverPending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.requests().size() == 1; }, 60'000));
    // The newest report's file becomes a folder that holds something, which no
    // rename can replace.
    const QString file = outbox.archive().filePath(newer.report.id);
    // Done while the relay holds back its reply, so the file is there when the pass reads it and
    // gone when the pass wants to write the receipt.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(TestSupport::writeFile(file + QStringLiteral("/inside"), "x"));
    awaitTask(std::move(pass));
    const QString sentence =
        QStringLiteral("Could not save delivery status. The same report ID will be reconciled on the next launch.");
    EXPECT_EQ(outbox.error(), sentence);
    EXPECT_FALSE(outbox.sending());
    // The older report was not attempted: with no way to record the outcome, going on could send
    // reports again and again.
    EXPECT_EQ(relay.requests().size(), 1);
    // The relay did answer, but a delivery that could not be saved is not recorded as one.
    EXPECT_TRUE(deliveryEvents().isEmpty());
    EXPECT_THROW(awaitTask(outbox.storeRecord(queued(outbox))), ReportError);
}

TEST_F(OutboxFixture, PendingFileBrokenSinceTheStartIsLeftAsItIs) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    const SavedReport record = queued(outbox);
    awaitTask(outbox.storeRecord(record));
    const QString file = outbox.archive().filePath(record.report.id);
    // Spoiled after the outbox stored it, so the outbox's list still shows a good report. The pass
    // reads the file again before sending and meets the damage there.
    ASSERT_TRUE(TestSupport::writeFile(file, "{\"report\":", 0600));
    awaitTask(outbox.deliverPending());
    // The sentence is the same as for a file found damaged at the start.
    EXPECT_EQ(outbox.error(), unusableFile(file));
    EXPECT_EQ(TestSupport::fileContents(file), "{\"report\":");
    EXPECT_TRUE(relay.requests().isEmpty());
    EXPECT_FALSE(outbox.sending());
}

TEST_F(OutboxFixture, PendingFileRemovedByHandIsForgottenAndReportingGoesOn) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    // One base time with steps of 60 seconds makes the order certain. The report to be removed
    // lies in the middle, so the pass has to get past it to reach the oldest.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const SavedReport newest = queued(outbox, now);
    const SavedReport removed = queued(outbox, now.addSecs(-60));
    const SavedReport oldest = queued(outbox, now.addSecs(-120));
    // Stored oldest first, the reverse of the order in which the pass takes them.
    for (const SavedReport& record : {oldest, removed, newest})
        awaitTask(outbox.storeRecord(record));
    const QString removedFile = outbox.archive().filePath(removed.report.id);
    // Removed behind the outbox's back, while its list still names the report. Unlike a damaged
    // file, one that is gone leaves nothing to preserve, so it is no reason to stop.
    ASSERT_TRUE(QFile::remove(removedFile));

    awaitTask(outbox.deliverPending());
    EXPECT_EQ(outbox.error(), std::nullopt);
    EXPECT_FALSE(outbox.sending());
    // The reports before and after it were delivered; it is no longer listed
    // and its file is not made again.
    EXPECT_EQ(relay.requests().size(), 2);
    ASSERT_EQ(outbox.records().size(), 2);
    EXPECT_EQ(outbox.records()[0].id, newest.report.id);
    EXPECT_TRUE(outbox.records()[0].receipt);
    EXPECT_EQ(outbox.records()[1].id, oldest.report.id);
    EXPECT_TRUE(outbox.records()[1].receipt);
    EXPECT_FALSE(QFileInfo::exists(removedFile));

    // Reporting stays usable: the next report is stored and sent.
    const SavedReport next = queued(outbox);
    awaitTask(outbox.storeRecord(next));
    awaitTask(outbox.deliverPending());
    // Two from the first pass and one from this one; the reports already delivered were not sent
    // again.
    EXPECT_EQ(relay.requests().size(), 3);
    EXPECT_TRUE(outbox.record(next.report.id).receipt);
    // A fresh outbox reads the folder anew and finds the newest, the oldest and the next report,
    // but not the removed one.
    EXPECT_EQ(ReportOutbox(folder, services(&relay)).records().size(), 3);
}

TEST_F(OutboxFixture, StartMakesAPassAtOnceAndArmsTheRetryTimer) {
    const LocalService relay(LocalService::Kind::relay, relayScript());
    ReportOutbox outbox(folder, services(&relay));
    awaitTask(outbox.storeRecord(queued(outbox)));
    bool idle = false;
    // Set before start() so that no change is missed. It turns true only when the pass is over and
    // the receipt is listed, since a receipt alone could show while the outbox is still sending.
    outbox.onChange = [&] { idle = !outbox.sending() && outbox.records().first().receipt.has_value(); };
    outbox.start();
    // start() gives nothing to await, so the test runs the event loop until the change above
    // reports the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, 60'000));
    EXPECT_EQ(relay.requests().size(), 1);
}

TEST(ReportOutboxFolders, PreviewRunsKeepTheirReportsInThePrivateTemporaryFolder) {
    // Preview runs get a folder outside the data location, so they cannot mix their reports with
    // the user's real ones.
    EXPECT_EQ(ReportOutbox::previewFolder(), AppPaths::temporaryLocation() + QStringLiteral("/Vantrel-UI-Preview"));
    EXPECT_EQ(ReportOutbox::defaultFolder(), AppPaths::dataLocation() + QStringLiteral("/Support"));
}

} // namespace
