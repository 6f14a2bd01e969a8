/*
 * Checks LinearClient mostly against a local tracker process that speaks HTTPS and answers from a
 * JSON script. Each such test builds a script, points the client's endpoints at the service,
 * awaits a call and then reads back the requests the service logged, so both the result and the
 * traffic are checked. Tests that need no server pass a sender function to the client instead.
 * Tables cover the replies, receipts and titles where many inputs share one check, and failureOf
 * turns a ReportError into the sentence the user would read.
 */
#include "reporting/LinearClient.h"
#include "reporting/DecodingError.h"
#include "reporting/ReportError.h"
#include "reporting/UuidText.h"

#include "AwaitTask.h"
#include "LocalService.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

const QString webHost = QStringLiteral("issues.vantrel.test");
const QString key = QStringLiteral("lin_api_0123456789abcdef");
// A key check's sentences name no report: none is involved.
const QString unconfirmed =
    QStringLiteral("Linear could not confirm the request. Check the key and team permissions. Try again later.");

ReportingEndpoints endpointsOf(const LocalService& tracker) {
    ReportingEndpoints endpoints;
    endpoints.tracker = tracker.url(QStringLiteral("/graphql"));
    endpoints.trackerWebHost = webHost;
    endpoints.tls = TestAuthority::shared().clientTls();
    return endpoints;
}

// The keys of replies are request numbers as text, counted from "0", and each replaces the
// tracker's own answer to that request. With loseCreations set to 1, the first creation is carried
// out but its reply never arrives.
QJsonObject trackerScript(int teams = 0, QJsonObject replies = {}, int loseCreations = 0) {
    return {{"web_host", webHost}, {"key", key},         {"teams", teams},
            {"team_key", "VTL"},   {"replies", replies}, {"lose_creations", loseCreations}};
}

// The notes have two lines so that a test can tell the title, taken from the first, from the
// description, which holds the whole report.
SupportReport sampleReport(const QString& notes = QStringLiteral("Crash on save\nSteps: press Ctrl+S")) {
    SupportReport report({{QStringLiteral("App"), QStringLiteral("test")}}, {QStringLiteral("{\"event\":\"launch\"}")},
                         QDateTime::currentDateTimeUtc());
    report.notes = notes;
    return report;
}

// A body that is not a JSON object yields an empty object here, so a malformed request shows up as
// missing variables rather than as a crash.
QJsonObject variablesOf(const LocalService::Request& request) {
    return QJsonDocument::fromJson(request.body).object().value(QLatin1StringView("variables")).toObject();
}

QString queryOf(const LocalService::Request& request) {
    return QJsonDocument::fromJson(request.body).object().value(QLatin1StringView("query")).toString();
}

// The awaited value is dropped, since callers want just the sentence. A DecodingError is not
// turned into text here; tests that expect one use EXPECT_THROW.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
        return QStringLiteral("succeeded");
    } catch (const ReportError& error) {
        return error.message();
    }
}

// At 100 teams a page, 250 teams arrive as 100, 100 and 50. Each cursor names the last team
// received, so the second request asks for what follows "cursor-100" and the third for what
// follows "cursor-200".
TEST(LinearClient, Lists250TeamsInThreeRequestsInOrder) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(250));
    const QList<LinearTeam> teams = awaitTask(LinearClient(endpointsOf(tracker)).fetchTeams(key));
    ASSERT_EQ(teams.size(), 250);
    for (int n = 0; n < 250; ++n)
        EXPECT_EQ(teams[n], (LinearTeam{QStringLiteral("team-%1").arg(n + 1), QStringLiteral("Team %1").arg(n + 1),
                                        QStringLiteral("T%1").arg(n + 1)}));
    const QList<LocalService::Request> requests = tracker.requests();
    ASSERT_EQ(requests.size(), 3);
    // The first page is asked for by leaving the variable out, not by sending it as null or empty.
    EXPECT_FALSE(variablesOf(requests[0]).contains(QLatin1StringView("after")));
    EXPECT_EQ(variablesOf(requests[1]).value(QLatin1StringView("after")).toString(), QStringLiteral("cursor-100"));
    EXPECT_EQ(variablesOf(requests[2]).value(QLatin1StringView("after")).toString(), QStringLiteral("cursor-200"));
    EXPECT_EQ(queryOf(requests[0]),
              QStringLiteral("query Teams($after: String) { teams(first: 100, after: $after) { nodes { id name key } "
                             "pageInfo { hasNextPage endCursor } } }"));
}

// The script offers one team more than the allowed pages can hold, so the last permitted page
// still announces another. The client must then fail rather than return a shortened list, and must
// not send the request beyond the limit.
TEST(LinearClient, StopsListingAfterItsPageLimitAndSaysSo) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(LinearClient::teamPageLimit * 100 + 1));
    EXPECT_EQ(
        failureOf(LinearClient(endpointsOf(tracker)).fetchTeams(key)),
        QStringLiteral("Linear listed more teams than Vantrel can show. Use a key limited to the team that should "
                       "receive reports."));
    EXPECT_EQ(tracker.requests().size(), LinearClient::teamPageLimit);
}

TEST(LinearClient, KeyTravelsOnlyInTheAuthorizationHeader) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(1));
    const SupportReport report = sampleReport();
    awaitTask(LinearClient(endpointsOf(tracker)).createIssue(report, QStringLiteral("team-1"), key));
    const QList<LocalService::Request> requests = tracker.requests();
    // One lookup for an existing issue, then one creation; the header checks below apply to both.
    ASSERT_EQ(requests.size(), 2);
    for (const LocalService::Request& request : requests) {
        EXPECT_EQ(request.headerCount("Authorization"), 1);
        EXPECT_EQ(request.header("Authorization"), key.toUtf8());
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.headerCount("Cookie"), 0);
        EXPECT_FALSE(request.body.contains(key.toUtf8()));
        EXPECT_EQ(request.path, "/graphql");
    }
    // The issue's id is the report's own UUID in upper case. Choosing it on the client's side is
    // what lets a later attempt ask whether the issue already exists.
    const QJsonObject input = variablesOf(requests[1]).value(QLatin1StringView("input")).toObject();
    EXPECT_EQ(input, (QJsonObject{{"id", UuidText::upper(report.id)},
                                  {"teamId", "team-1"},
                                  {"title", "[Vantrel] Crash on save"},
                                  {"description", report.exportText()}}));
}

// The tracker creates the issue, but the reply to the creation is lost, so the client cannot know
// that it worked. The second attempt looks the issue up by the report's id and finds it, which
// gives the order lookup, creation, lookup. A second creation would make four requests.
TEST(LinearClient, LostCreationReplyIsRecoveredByTheNextAttemptWithoutASecondIssue) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(1, {}, 1));
    const LinearClient client(endpointsOf(tracker));
    const SupportReport report = sampleReport();
    EXPECT_EQ(failureOf(client.createIssue(report, QStringLiteral("team-1"), key)),
              QStringLiteral("Connection unavailable. The report is saved and will retry while Vantrel is running."));
    const LinearReceipt receipt = awaitTask(client.createIssue(report, QStringLiteral("team-1"), key));
    EXPECT_EQ(receipt, (LinearReceipt{UuidText::upper(report.id), QStringLiteral("VTL-1"),
                                      QStringLiteral("https://issues.vantrel.test/vantrel/issue/VTL-1/report")}));
    const QList<LocalService::Request> requests = tracker.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(queryOf(requests[0]).startsWith(QStringLiteral("query Existing")));
    EXPECT_TRUE(queryOf(requests[1]).startsWith(QStringLiteral("mutation Report")));
    EXPECT_TRUE(queryOf(requests[2]).startsWith(QStringLiteral("query Existing")));
    // The service logs its issue count with each request, so the last entry shows the final
    // number.
    EXPECT_EQ(requests.last().issues, 1);
}

TEST(LinearClient, ControlCharactersInTheKeyAreRefusedBeforeAnyRequest) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(1));
    // A carriage return and line feed would end the Authorization header and begin another one.
    // The tab at the end and the null character at the start show that the whole key is examined,
    // not just its line breaks or its middle.
    for (const QString& bad : {key + QStringLiteral("\r\nX-Other: 1"), key + u'\t', u'\0' + key}) {
        EXPECT_EQ(
            failureOf(LinearClient(endpointsOf(tracker)).fetchTeams(bad)),
            QStringLiteral("The Linear key contains line breaks or other control characters. Paste the key again."));
    }
    EXPECT_TRUE(tracker.requests().isEmpty());
}

// One scripted answer to the first request of a team listing and the sentence it must lead to.
struct ReplyRow {
    const char* name;
    QJsonObject reply;
    QString sentence;
};

class TrackerReply : public testing::TestWithParam<ReplyRow> {};

TEST_P(TrackerReply, FailsTheTeamListingWithItsSentence) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(3, {{"0", GetParam().reply}}));
    EXPECT_EQ(failureOf(LinearClient(endpointsOf(tracker)).fetchTeams(key)), GetParam().sentence);
    // A single request shows that the client neither retries on its own nor follows the redirect
    // in the 302 row.
    EXPECT_EQ(tracker.requests().size(), 1);
}

// A string body is sent exactly as given, which lets a test send broken JSON. Any other value is
// written as a compact object, and one that is not an object becomes {}.
QJsonObject reply(int status, const QJsonValue& body, QJsonObject headers = {}) {
    return {{"status", status},
            {"body", body.isString()
                         ? body.toString()
                         : QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact))},
            {"headers", headers}};
}

// The rows fall into groups. A 200 whose data is missing or not an object, or which carries errors
// beside its data, is unconfirmed. Data without a readable team list has a sentence of its own.
// Statuses 401 and 403 blame the key, while 302, 429 and 500 name the status. A dropped connection
// has no status to name, so it speaks of the connection. The redirect leads to port 1 of this
// machine, so following it would not produce the expected HTTP 302 sentence.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackerReply,
    testing::Values(
        ReplyRow{"data_and_errors",
                 reply(200, QJsonObject{{"data", QJsonObject{{"teams", QJsonObject()}}},
                                        {"errors", QJsonArray{QJsonObject{{"message", "partial"}}}}}),
                 unconfirmed},
        ReplyRow{"errors_only", reply(200, QJsonObject{{"errors", QJsonArray()}}), unconfirmed},
        ReplyRow{"empty_object", reply(200, QJsonObject()), unconfirmed},
        ReplyRow{"data_not_an_object", reply(200, QJsonObject{{"data", 3}}), unconfirmed},
        ReplyRow{"redirect_302_not_followed",
                 reply(302, QStringLiteral(""), {{"Location", "https://127.0.0.1:1/graphql"}}),
                 QStringLiteral("Linear is unavailable (HTTP 302). Try again later.")},
        ReplyRow{"rate_limited_429", reply(429, QJsonObject()),
                 QStringLiteral("Linear is unavailable (HTTP 429). Try again later.")},
        ReplyRow{"server_error_500", reply(500, QJsonObject()),
                 QStringLiteral("Linear is unavailable (HTTP 500). Try again later.")},
        ReplyRow{
            "rejected_401", reply(401, QJsonObject()),
            QStringLiteral("Linear rejected the key. Check its Read and Create issues permissions and team access.")},
        ReplyRow{
            "forbidden_403", reply(403, QJsonObject()),
            QStringLiteral("Linear rejected the key. Check its Read and Create issues permissions and team access.")},
        ReplyRow{"teams_missing", reply(200, QJsonObject{{"data", QJsonObject()}}),
                 QStringLiteral("Could not read Linear teams.")},
        ReplyRow{"node_not_an_object",
                 reply(200, QJsonObject{{"data", QJsonObject{{"teams", QJsonObject{{"nodes", QJsonArray{1}},
                                                                                   {"pageInfo", QJsonObject()}}}}}}),
                 QStringLiteral("Could not read Linear teams.")},
        ReplyRow{"connection_closed", QJsonObject{{"drop", true}},
                 QStringLiteral("Linear could not be reached. Check your connection and try again.")}),
    TestSupport::RowName());

// The page claims that more follow but gives no endCursor. Asking again without a cursor would
// fetch the first page once more, so the client stops and returns the teams it has.
TEST(LinearClient, ListingEndsWhenAPageHasNoCursor) {
    const QJsonObject page{
        {"data",
         QJsonObject{{"teams", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}, {"key", "A"}}}},
                                           {"pageInfo", QJsonObject{{"hasNextPage", true}}}}}}}};
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(0, {{"0", reply(200, page)}}));
    EXPECT_EQ(awaitTask(LinearClient(endpointsOf(tracker)).fetchTeams(key)),
              (QList<LinearTeam>{{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("A")}}));
}

// The first reply is not JSON at all; the second is valid JSON whose team lacks its key. Both
// calls share one tracker, so the first call consumes reply "0" and the second reply "1".
TEST(LinearClient, MalformedRepliesPassTheReadersErrorOn) {
    const QJsonObject teamWithoutKey{
        {"data", QJsonObject{{"teams", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}}}},
                                                   {"pageInfo", QJsonObject()}}}}}};
    const LocalService tracker(
        LocalService::Kind::tracker,
        trackerScript(0, {{"0", reply(200, QStringLiteral("{not json"))}, {"1", reply(200, teamWithoutKey)}}));
    const LinearClient client(endpointsOf(tracker));
    EXPECT_THROW(awaitTask(client.fetchTeams(key)), DecodingError);
    EXPECT_THROW(awaitTask(client.fetchTeams(key)), DecodingError);
}

TEST(LinearClient, BodyOfTwoMillionBytesIsReadAndOneMoreIsNot) {
    // A valid team page padded with spaces to the exact size.
    const QByteArray page =
        QJsonDocument(QJsonObject{{"data", QJsonObject{{"teams", QJsonObject{{"nodes", QJsonArray()},
                                                                             {"pageInfo", QJsonObject()}}}}}})
            .toJson(QJsonDocument::Compact);
    // JSON allows spaces after the closing brace, so the two replies differ in length alone. The
    // compact page is 45 bytes, which makes 1,999,955 spaces for the first reply and one more for
    // the second. The size must not be less than the page's own.
    const auto padded = [&page](qsizetype size) {
        return reply(200, QString::fromUtf8(page + QByteArray(size - page.size(), ' ')));
    };
    const LocalService tracker(LocalService::Kind::tracker,
                               trackerScript(0, {{"0", padded(2'000'000)}, {"1", padded(2'000'001)}}));
    const LinearClient client(endpointsOf(tracker));
    EXPECT_EQ(awaitTask(client.fetchTeams(key)), QList<LinearTeam>());
    // The longer body is refused as unconfirmed, although its content is the same valid page.
    EXPECT_EQ(failureOf(client.fetchTeams(key)), unconfirmed);
}

TEST(LinearClient, ExistingIssueIsReturnedWithoutCreatingAnother) {
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(1));
    const LinearClient client(endpointsOf(tracker));
    const SupportReport report = sampleReport();
    const LinearReceipt first = awaitTask(client.createIssue(report, QStringLiteral("team-1"), key));
    const LinearReceipt again = awaitTask(client.createIssue(report, QStringLiteral("team-1"), key));
    EXPECT_EQ(again, first);
    // Two requests for the first call and a lookup alone for the second.
    EXPECT_EQ(tracker.requests().size(), 3);
    EXPECT_EQ(tracker.requests().last().issues, 1);
}

// One pair of id and address as a tracker might return them, and whether the receipt may be
// accepted for the report under test.
struct ReceiptRow {
    const char* name;
    QString id;
    QString url;
    bool accepted;
};

class TrackerReceipt : public testing::TestWithParam<ReceiptRow> {};

TEST_P(TrackerReceipt, NamesTheReportAndAnHttpsAddressOnTheWebHost) {
    const QUuid reportID = QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    ReportingEndpoints endpoints;
    endpoints.trackerWebHost = webHost;
    // validateReceipt is called directly on a JSON node, so no server is needed; this sender just
    // fills the constructor's place with an empty response.
    const LinearClient client(endpoints, [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{}; });
    const QJsonObject node{{"id", GetParam().id}, {"identifier", "VTL-4"}, {"url", GetParam().url}, {"extra", 1}};
    if (GetParam().accepted) {
        // An accepted receipt keeps the id and address as the tracker wrote them: a lower-case id
        // stays in lower case. The additional member of the node is ignored.
        EXPECT_EQ(client.validateReceipt(node, reportID), (LinearReceipt{GetParam().id, "VTL-4", GetParam().url}));
    } else {
        try {
            client.validateReceipt(node, reportID);
            // Reached when no exception is thrown, which would otherwise let a refused row pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ReportError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Linear returned an unexpected receipt. Report kept for retry."));
        }
    }
}

// Ids are compared as UUIDs, so case does not matter, but another_report differs in its last digit
// (3302 against 3301) and is refused. The address must use https and exactly the web host: a
// subdomain, a port, a user name or another scheme each suffices to refuse it, even when the id is
// right.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackerReceipt,
    testing::Values(
        ReceiptRow{"upper_case", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "https://issues.vantrel.test/x/issue/VTL-4",
                   true},
        ReceiptRow{"lower_case", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "https://issues.vantrel.test/issue/VTL-4",
                   true},
        ReceiptRow{"another_report", "3F2504E0-4F89-11D3-9A0C-0305E82C3302", "https://issues.vantrel.test/issue/VTL-4",
                   false},
        ReceiptRow{"not_an_identity", "VTL-4", "https://issues.vantrel.test/issue/VTL-4", false},
        ReceiptRow{"other_host", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "https://elsewhere.test/issue/VTL-4", false},
        ReceiptRow{"subdomain", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "https://a.issues.vantrel.test/issue/VTL-4",
                   false},
        ReceiptRow{"plain_http", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "http://issues.vantrel.test/issue/VTL-4",
                   false},
        ReceiptRow{"port", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "https://issues.vantrel.test:444/issue/VTL-4",
                   false},
        ReceiptRow{"user", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "https://me@issues.vantrel.test/issue/VTL-4", false},
        ReceiptRow{"javascript", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "javascript:alert(1)", false}),
    TestSupport::RowName());

// The node has no identifier, and its id is not a UUID either. Expecting DecodingError fixes the
// order: the members are read before the id is compared with the report's.
TEST(LinearClient, ReceiptNodeWithoutItsTextMembersIsADecodingFailure) {
    ReportingEndpoints endpoints;
    endpoints.trackerWebHost = webHost;
    const LinearClient client(endpoints, [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{}; });
    EXPECT_THROW(client.validateReceipt({{"id", "x"}, {"url", "https://issues.vantrel.test/"}}, QUuid::createUuid()),
                 DecodingError);
}

struct TitleRow {
    const char* name;
    QString notes;
    QString title;
};

class IssueTitle : public testing::TestWithParam<TitleRow> {};

TEST_P(IssueTitle, IsTheFirstNonEmptyLineCut) {
    EXPECT_EQ(LinearClient::issueTitle(GetParam().notes), GetParam().title);
}

// Lines may end in a line feed, a carriage return with a line feed, or the Unicode separators
// U+2028 and U+2029. Empty lines are skipped, and with none left the fixed title is used. A line's
// own spaces stay, so "  spaced  " follows the prefix with three spaces in a row. The cut counts
// characters as a reader sees them: 130 pairs of e and a combining accent are 260 code units, of
// which 120 pairs, or 240 units, remain. The prefix is not part of the 120.
INSTANTIATE_TEST_SUITE_P(
    Table, IssueTitle,
    testing::Values(
        TitleRow{"empty", QString(), QStringLiteral("[Vantrel] Problem report")},
        TitleRow{"only_breaks", QStringLiteral("\n\r\n\u2028"), QStringLiteral("[Vantrel] Problem report")},
        TitleRow{"third_line", QStringLiteral("\n\nThird\nFourth"), QStringLiteral("[Vantrel] Third")},
        TitleRow{"crlf_is_one_break", QStringLiteral("\r\nFirst\r\nSecond"), QStringLiteral("[Vantrel] First")},
        TitleRow{"spaces_kept", QStringLiteral("  spaced  \nx"), QStringLiteral("[Vantrel]   spaced  ")},
        TitleRow{"paragraph_separator", QStringLiteral("A\u2029B"), QStringLiteral("[Vantrel] A")},
        TitleRow{"cut_to_120", QString(130, u'a'), QStringLiteral("[Vantrel] ") + QString(120, u'a')},
        TitleRow{"cut_by_characters", QString(130, u'x').replace(u'x', QStringLiteral("e\u0301")),
                 QStringLiteral("[Vantrel] ") + QString(120, u'x').replace(u'x', QStringLiteral("e\u0301"))}),
    TestSupport::RowName());

// Default endpoints name no tracker. The counting sender proves that both calls stop before the
// network. Their sentences differ because a key check has nothing to keep, whereas a delivery has
// a report that stays saved.
TEST(LinearClient, WithoutATrackerNothingIsSent) {
    int sent = 0;
    const LinearClient client(ReportingEndpoints{}, [&sent](HttpRequest) -> QCoro::Task<HttpResponse> {
        ++sent;
        co_return HttpResponse{200, {}};
    });
    EXPECT_EQ(failureOf(client.fetchTeams(key)),
              QStringLiteral("This build of Vantrel does not connect to Linear, so no key can be checked."));
    EXPECT_EQ(
        failureOf(client.createIssue(sampleReport(), QStringLiteral("team-1"), key)),
        QStringLiteral(
            "This build of Vantrel has no reporting service. The report is saved; copy or export it to share it."));
    EXPECT_EQ(sent, 0);
}

// The same failure, met while delivering a report, keeps the report for
// another try and says so.
struct DeliveryRow {
    // Labels the row in the test's name.
    const char* name;
    QJsonObject reply;
    QString sentence;
};

class DeliveryFailure : public testing::TestWithParam<DeliveryRow> {};

TEST_P(DeliveryFailure, SaysTheReportIsKept) {
    // Reply "0" answers the lookup that createIssue sends first, so these failures are met before
    // a creation has been attempted.
    const LocalService tracker(LocalService::Kind::tracker, trackerScript(1, {{"0", GetParam().reply}}));
    EXPECT_EQ(failureOf(LinearClient(endpointsOf(tracker)).createIssue(sampleReport(), QStringLiteral("team-1"), key)),
              GetParam().sentence);
}

// Status 500 ends here with "Report kept for retry." where the team listing says "Try again
// later."; the other two rows have their counterparts in the TrackerReply table as well.
INSTANTIATE_TEST_SUITE_P(
    Table, DeliveryFailure,
    testing::Values(
        DeliveryRow{"server_error_500", reply(500, QJsonObject()),
                    QStringLiteral("Linear is unavailable (HTTP 500). Report kept for retry.")},
        DeliveryRow{"errors_only", reply(200, QJsonObject{{"errors", QJsonArray()}}),
                    QStringLiteral("Linear could not confirm the request. Check the key and team permissions. Report "
                                   "kept for retry.")},
        DeliveryRow{
            "connection_closed", QJsonObject{{"drop", true}},
            QStringLiteral("Connection unavailable. The report is saved and will retry while Vantrel is running.")}),
    TestSupport::RowName());

} // namespace
