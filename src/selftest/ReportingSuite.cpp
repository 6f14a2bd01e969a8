/*
 * Runs reports through saving, sending and restarting without a network: the clients get
 * transports that record requests and return prepared answers. The steps follow a report's life,
 * from migrating an old draft and saving a destination, through delivery to the tracker or the
 * relay, to an outbox that is closed and reopened on the same folder. Receipts won in one step are
 * stored and compared in the next, so the order in runReportingChecks matters. Failures are
 * simulated too, and none of them may produce a receipt.
 */
#include "selftest/ReportingSuite.h"

#include "capture/ImageFiles.h"
#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "reporting/LinearClient.h"
#include "reporting/NetworkError.h"
#include "reporting/ReportArchive.h"
#include "reporting/ReportError.h"
#include "reporting/ReportOutbox.h"
#include "reporting/ReportingServiceClient.h"
#include "reporting/SupportDraftStore.h"
#include "reporting/UuidText.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QScopeGuard>

#include <memory>
#include <system_error>

#include <sys/stat.h>

namespace SelfTests {
namespace {

// Addresses of the simulated services; ".invalid" never resolves, so nothing
// here can reach a network even by mistake.
ReportingEndpoints simulatedEndpoints() {
    ReportingEndpoints endpoints;
    endpoints.relay = QUrl(QStringLiteral("https://relay.vantrel.invalid/v1/reports"));
    endpoints.tracker = QUrl(QStringLiteral("https://tracker.vantrel.invalid/graphql"));
    endpoints.trackerWebHost = QStringLiteral("tracker.vantrel.invalid");
    return endpoints;
}

QString trackerLink(const ReportingEndpoints& endpoints, const QString& path) {
    return QStringLiteral("https://") + endpoints.trackerWebHost + path;
}

// Takes the body by value, so it lives in the coroutine's own frame and the lambda that called
// this may be gone while the answer is awaited.
QCoro::Task<HttpResponse> answer(int status, QJsonObject body) {
    co_return HttpResponse{status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QCoro::Task<HttpResponse> networkFailure(QNetworkReply::NetworkError code) {
    throw std::system_error(int(code), networkErrorCategory(), "simulated");
    // Never reached, but it makes this function a coroutine. The error is then held in the task
    // and thrown at co_await, as with a real request, rather than at the call.
    co_return HttpResponse{};
}

QJsonObject withMember(QJsonObject object, const QString& name, const QJsonValue& value) {
    // The object is a copy, so the shared node stays intact; insert replaces a member of the same
    // name, which lets a test spoil exactly one field of a valid receipt.
    object.insert(name, value);
    return object;
}

// A submission that must fail: a ReportError counts one check; a receipt is
// the failure named; any other error ends the suite.
template <typename Submission>
QCoro::Task<> expectRefused(Submission submission, const QString& failure) {
    bool delivered = false;
    try {
        co_await submission();
        // Only noted here and thrown after the try block, so the handler meant for refusals can't
        // meet the test's own failure.
        delivered = true;
    } catch (const ReportError&) {
        ++checks;
    }
    if (delivered) throw LabError(failure);
}

const SavedReport* recordOf(const QList<SavedReport>& records, const SupportReport& report) {
    // The pointer leads into the caller's list and ends with it or with its next reassignment, so
    // the callers look it up anew after loading. Null means no record has that report's id.
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const SavedReport& record) { return record.report.id == report.id; });
    return found == records.end() ? nullptr : &*found;
}

// A body that isn't a JSON object gives an empty one, so the checks on its members fail in the
// ordinary way.
QJsonObject bodyObject(const HttpRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

struct Fixtures {
    QString folder;
    ReportingEndpoints endpoints = simulatedEndpoints();
    ReportArchive archive;
    SupportReport reportA;
    // Shared so that the delivery callback in checkOutbox can hold the report itself while its
    // task runs.
    std::shared_ptr<SupportReport> reportB;
    LinearTeam team;
    QString key = QStringLiteral("dummy-fixture-cred");
    QString otherKey = QStringLiteral("wxyz");
};

QCoro::Task<LinearReceipt> checkArchiveAndTracker(const Fixtures& f, QString legacyDraft) {
    f.archive.migrateLegacyDraft(legacyDraft);
    // The second migration is the point: with the other report saved next, the archive must hold
    // two records, not three.
    f.archive.migrateLegacyDraft(legacyDraft);
    f.archive.saveRecord(SavedReport{*f.reportB});
    QList<SavedReport> records = f.archive.loadRecords();
    expect([&] { return records.size() == 2 && (records[0].report == f.reportA || records[1].report == f.reportA); },
           QStringLiteral("New report overwrote a previous report or migration duplicated it"));
    expect([&] { return QFile::exists(legacyDraft); }, QStringLiteral("Migration deleted the legacy draft"));

    // The same report id as the migrated draft, now with a team, so the stored record has to be
    // replaced and give the team back after loading.
    f.archive.saveRecord(SavedReport{f.reportA, f.team});
    records = f.archive.loadRecords();
    expect(
        [&] {
            const SavedReport* record = recordOf(records, f.reportA);
            return record && record->team == f.team;
        },
        QStringLiteral("Pending destination did not survive reload"));
    struct stat status {};
    if (::stat(QFile::encodeName(f.archive.filePath(f.reportA.id)).constData(), &status) != 0)
        throw LabError(QStringLiteral("Could not read the saved report file's permissions."));
    // The mask keeps the special bits as well as the permissions, so the mode must be exactly read
    // and write for the owner.
    expect([&] { return (status.st_mode & 07777) == 0600; }, QStringLiteral("Report file is not private"));

    const QString idA = UuidText::upper(f.reportA.id);
    const QJsonObject node{{QStringLiteral("id"), idA},
                           {QStringLiteral("identifier"), QStringLiteral("TEST-1")},
                           {QStringLiteral("url"), trackerLink(f.endpoints, QStringLiteral("/test/issue/TEST-1"))}};
    // Shared with the transport lambda, which the client keeps, so the requests can be read here
    // after the call.
    auto log = std::make_shared<QList<HttpRequest>>();
    const LinearClient first(f.endpoints, [log, node](HttpRequest request) {
        // Read before the append, since afterwards the log is no longer empty. The first request
        // gets an empty result, as if the issue didn't exist yet, and the second gets the created
        // issue.
        const bool lookup = log->isEmpty();
        log->append(std::move(request));
        if (lookup) return answer(200, {{"data", QJsonObject{{"issues", QJsonObject{{"nodes", QJsonArray()}}}}}});
        return answer(200, {{"data", QJsonObject{{"issueCreate", QJsonObject{{"success", true}, {"issue", node}}}}}});
    });
    const LinearReceipt receipt = co_await first.createIssue(f.reportA, f.team.id, f.key);
    // Two requests mean a lookup and then a creation. That lookup is what lets a repeated
    // submission find an issue already made.
    expect([&] { return receipt.identifier == u"TEST-1" && log->size() == 2; },
           QStringLiteral("Submission did not reconcile before creating"));
    const HttpRequest creation = log->value(1);
    const QJsonObject input = bodyObject(creation)
                                  .value(QLatin1StringView("variables"))
                                  .toObject()
                                  .value(QLatin1StringView("input"))
                                  .toObject();
    expect(
        [&] {
            // The report's own id is sent as the issue's id; with a new one for each attempt, a
            // retry couldn't recognise the earlier issue.
            return input.value(QLatin1StringView("id")) == idA && input.value(QLatin1StringView("teamId")) == f.team.id;
        },
        QStringLiteral("Submission lost stable ID or destination"));
    // The key goes out as it is, with no scheme word before it.
    expect([&] { return creation.header("Authorization") == f.key.toUtf8(); },
           QStringLiteral("Linear authentication header incorrect"));
    expect([&] { return !QString::fromUtf8(creation.body).contains(f.key); },
           QStringLiteral("Key leaked into issue body"));

    auto calls = std::make_shared<int>(0);
    // Stands for a retry after the issue was made but its receipt was lost: the lookup now finds
    // the node. One call and an equal receipt prove that no creation followed.
    const LinearClient retry(f.endpoints, [calls, node](HttpRequest) {
        ++*calls;
        return answer(200, {{"data", QJsonObject{{"issues", QJsonObject{{"nodes", QJsonArray{node}}}}}}});
    });
    const LinearReceipt recovered = co_await retry.createIssue(f.reportA, f.team.id, f.otherKey);
    expect([&] { return recovered == receipt && *calls == 1; },
           QStringLiteral("Retry created a duplicate instead of recovering receipt"));

    // A timeout, two refusing statuses, and two replies with status 200 that hold errors or no
    // usable data. The last two matter because success can't be read from the status alone. A
    // transport gives the same answer to each request, so the lookup already meets the failure.
    const QList<HttpTransport> failures{
        [](HttpRequest) { return networkFailure(QNetworkReply::TimeoutError); },
        [](HttpRequest) { return answer(401, {}); },
        [](HttpRequest) { return answer(429, {}); },
        [](HttpRequest) {
            return answer(200, {{"errors", QJsonArray{QJsonObject{{"message", "private server detail"}}}}});
        },
        [](HttpRequest) {
            return answer(200, {{"data", QJsonObject()}});
        },
    };
    for (const HttpTransport& transport : failures) {
        const LinearClient failing(f.endpoints, transport);
        // The lambda borrows the client from this loop turn, which is sound because the submission
        // is awaited before the turn ends.
        co_await expectRefused([&] { return failing.createIssue(f.reportA, f.team.id, f.otherKey); },
                               QStringLiteral("Failure marked delivered"));
    }
    co_return receipt;
}

void checkDestinationsSurvive(const Fixtures& f, const LinearReceipt& receipt, const SavedReport& relayRecord) {
    // Stores the receipt from the simulated tracker beside the team, then reloads from disk to
    // show that a delivered report is still known as delivered.
    f.archive.saveRecord(SavedReport{f.reportA, f.team, std::nullopt, receipt});
    QList<SavedReport> records = f.archive.loadRecords();
    expect(
        [&] {
            const SavedReport* record = recordOf(records, f.reportA);
            return record && record->receipt == receipt;
        },
        QStringLiteral("Receipt lost on relaunch"));

    // A record with a team and no service endpoint goes through JSON and back. It must keep its
    // team and gain no endpoint, or a report meant for one place would be sent to another.
    const SavedReport legacy = SavedReport::fromJson(QJsonDocument(SavedReport{f.reportA, f.team}.toJson()).toJson());
    expect([&] { return legacy.team == f.team && !legacy.serviceEndpoint && legacy.hasDestination(); },
           QStringLiteral("Legacy pending report migrated to shared intake"));

    // Replaces the second report's earlier record, which had no destination. This one names the
    // relay's address and no team, and must come back the same way.
    f.archive.saveRecord(relayRecord);
    records = f.archive.loadRecords();
    expect(
        [&] {
            const SavedReport* record = recordOf(records, *f.reportB);
            return record && record->hasDestination() && !record->team &&
                   record->serviceEndpoint == f.endpoints.relay.toString();
        },
        QStringLiteral("Service destination did not survive restart"));
}

QCoro::Task<LinearReceipt> checkRelay(const Fixtures& f) {
    const QString idB = UuidText::upper(f.reportB->id);
    const QJsonObject node{
        {QStringLiteral("id"), idB},
        {QStringLiteral("identifier"), QStringLiteral("VTL-9999")},
        {QStringLiteral("url"), trackerLink(f.endpoints, QStringLiteral("/vantrel/issue/VTL-9999/synthetic"))}};
    auto log = std::make_shared<QList<HttpRequest>>();
    const ReportingServiceClient relay(f.endpoints, [log, node](HttpRequest request) {
        log->append(std::move(request));
        return answer(200, {{"schemaVersion", 1}, {"receipt", node}});
    });
    const LinearReceipt receipt = co_await relay.sendReport(*f.reportB);
    expect([&] { return receipt.id == idB; }, QStringLiteral("Service returned wrong report ID"));
    // Thrown before first() is called, which must not be done on an empty list.
    if (log->isEmpty()) throw LabError(QStringLiteral("The relay client sent nothing."));
    // A reference into the log, valid here because this relay client sends nothing more.
    const HttpRequest& sent = log->first();
    const QJsonObject body = bodyObject(sent);
    expect(
        [&] {
            // The relay gets neither a key nor a team: the client must not name a destination
            // inside the service.
            return sent.url == f.endpoints.relay && !sent.hasHeader("Authorization") &&
                   !body.contains(QLatin1StringView("teamId"));
        },
        QStringLiteral("Client leaked credentials or selected service team"));
    expect(
        [&] {
            // The date has to be JSON text, not a number, and the id the report's own, so the
            // service can tell a repeat from a new report.
            return body.value(QLatin1StringView("createdAt")).isString() && body.value(QLatin1StringView("id")) == idB;
        },
        QStringLiteral("Wire report lost stable identity or ISO date"));

    const QString elsewhere = QStringLiteral("https://elsewhere.vantrel.invalid/issue/VTL-9999");
    // Ten replies that must all end in a ReportError. Those with status 200 mostly differ from the
    // valid reply in one member, so each shows that this member is really examined.
    const QList<std::function<QCoro::Task<HttpResponse>()>> replies{
        [] { return networkFailure(QNetworkReply::HostNotFoundError); },
        [node] {
            return answer(202, {{"receipt", node}});
        },
        [] { return answer(429, {}); },
        [node] {
            // A fresh id, so the receipt belongs to some other report.
            return answer(200, {{"schemaVersion", 1}, {"receipt", withMember(node, "id", uuidText())}});
        },
        [node, elsewhere] {
            return answer(200, {{"schemaVersion", 1}, {"receipt", withMember(node, "url", elsewhere)}});
        },
        [node] {
            return answer(200, {{"schemaVersion", 1}, {"receipt", withMember(node, "identifier", "")}});
        },
        [] {
            return answer(503, {{"private", "server description"}});
        },
        [node] {
            return answer(200, {{"schemaVersion", 2}, {"receipt", node}});
        },
        [node, &f] {
            // The link names VTL-99999 while the identifier is VTL-9999. The shorter text is a
            // prefix of the longer, so a plain "starts with" comparison would accept the link.
            const QString longer = trackerLink(f.endpoints, QStringLiteral("/vantrel/issue/VTL-99999/synthetic"));
            return answer(200, {{"schemaVersion", 1}, {"receipt", withMember(node, "url", longer)}});
        },
        [node] {
            // A boolean must not pass for the version number 1.
            return answer(200, {{"schemaVersion", true}, {"receipt", node}});
        },
    };
    for (const auto& reply : replies) {
        // Copies the reply function into the transport, so the client doesn't depend on the list
        // for its answers.
        const ReportingServiceClient refusing(f.endpoints, [reply](HttpRequest) { return reply(); });
        co_await expectRefused([&] { return refusing.sendReport(*f.reportB); },
                               QStringLiteral("Invalid service response marked Sent"));
    }
    co_return receipt;
}

QCoro::Task<> checkOutbox(const Fixtures& f, const SavedReport& relayRecord, const LinearReceipt& relayReceipt) {
    const QString folder = f.folder + QStringLiteral("/service-outbox");
    ReportOutbox::Services services;
    services.endpoints = f.endpoints;
    // No key is offered: a report bound for the relay must be deliverable without one.
    services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
    {
        // This block ends the first outbox before the next one opens the folder, so what the next
        // one knows has come from disk.
        ReportOutbox outbox(folder, services);
        co_await outbox.storeRecord(relayRecord);
        co_await outbox.deliverPending([](SavedReport) -> QCoro::Task<LinearReceipt> {
            // deliverPending must take this refusal in its stride: if the error came through, the
            // suite would end here. The co_return after it only makes the lambda a coroutine.
            throw ReportError(QStringLiteral("Synthetic offline"));
            co_return LinearReceipt{};
        });
        expect(
            [&] {
                const QList<SavedReportSummary>& records = outbox.records();
                // The list holds summaries, so the full report is fetched by id. Without a
                // receipt, but with its destination and text unchanged, it can be sent again
                // later.
                return !records.isEmpty() && !records.first().receipt && records.first().hasDestination() &&
                       outbox.record(records.first().id).report == *f.reportB;
            },
            QStringLiteral("Offline service delivery lost pending snapshot"));
    }
    {
        ReportOutbox restarted(folder, services);
        const std::shared_ptr<SupportReport> reportB = f.reportB;
        co_await restarted.deliverPending([reportB, relayRecord, relayReceipt](SavedReport pending) {
            // The inner lambda is the coroutine and captures nothing. Captures live in the lambda
            // object, not in the coroutine's frame, so they could vanish while the task is
            // suspended; parameters are kept in the frame.
            return [](std::shared_ptr<SupportReport> expected, SavedReport queued, SavedReport given,
                      LinearReceipt receipt) -> QCoro::Task<LinearReceipt> {
                expect(
                    [&] { return given.report.id == expected->id && given.serviceEndpoint == queued.serviceEndpoint; },
                    QStringLiteral("Retry changed immutable submission"));
                co_return receipt;
            }(reportB, relayRecord, std::move(pending), relayReceipt);
        });
    }
    // A third outbox on the same folder. It also covers the callback above: had it not been
    // called, no receipt would have been stored and this check would fail.
    ReportOutbox reopened(folder, services);
    expect(
        [&] {
            const QList<SavedReportSummary>& records = reopened.records();
            return !records.isEmpty() && records.first().receipt == relayReceipt;
        },
        QStringLiteral("Service receipt did not survive restart"));
}

} // namespace

QCoro::Task<> runReportingChecks() {
    Fixtures f;
    f.folder = QDir(AppPaths::temporaryDirectory()).filePath(QStringLiteral("vantrel-report-tests-") + uuidText());
    // Holds its own copy of the path and also runs when a check throws, so a failed run leaves no
    // folder behind.
    const auto removeFolder = qScopeGuard([folder = f.folder] { ImageFiles::discard(folder); });
    f.archive = ReportArchive{f.folder + QStringLiteral("/Reports")};
    f.reportA = SupportReport({{QStringLiteral("App"), QStringLiteral("test")}}, {}, QDateTime::currentDateTimeUtc());
    f.reportA.notes = QStringLiteral("First problem\nExpected a different result.");
    f.reportB =
        std::make_shared<SupportReport>(QMap<QString, QString>(), QStringList(), QDateTime::currentDateTimeUtc());
    f.reportB->notes = QStringLiteral("Second problem");
    const QString legacyDraft = f.folder + QStringLiteral("/draft.json");
    // Written as a lone draft file outside the archive's Reports folder, which is the starting
    // point the migration check needs.
    SupportDraftStore{legacyDraft}.save(f.reportA);
    f.team = LinearTeam{uuidText(), QStringLiteral("Test"), QStringLiteral("TEST")};

    const LinearReceipt trackerReceipt = co_await checkArchiveAndTracker(f, legacyDraft);
    // Made after the notes are set, since this record is what the archive and the outbox store and
    // later compare with the report.
    const SavedReport relayRecord{*f.reportB, std::nullopt, f.endpoints.relay.toString()};
    checkDestinationsSurvive(f, trackerReceipt, relayRecord);
    const LinearReceipt relayReceipt = co_await checkRelay(f);
    co_await checkOutbox(f, relayRecord, relayReceipt);
    // The count comes from the shared counter that expectRefused raises too, so the refused
    // submissions are part of it.
    printLine(QStringLiteral("Passed %1 checks including durable reporting and simulated Linear delivery").arg(checks));
}

} // namespace SelfTests
