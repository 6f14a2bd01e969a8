/*
 * Drives ReportingServiceClient against a LocalService relay and checks both the request that
 * arrives and the sentence the sender gets back. A report from sampleReport goes to the address
 * that endpointsOf takes from the running relay, and outcome reduces the result to one text that a
 * table row can name. The RelayReply table builds its replies around the identity of the report
 * being sent, because a receipt has to match it. Three tests near the end swap the transport for a
 * coroutine, which lets them produce failures and replies without a relay.
 */
#include "reporting/ReportingServiceClient.h"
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

// Given to the client as trackerWebHost and to the relay as web_host, so both sides agree on where
// issues live. Many table rows spell the same host out in literal addresses, which must change
// together with it.
const QString webHost = QStringLiteral("issues.vantrel.test");
// Expected when the exchange itself fails: a refused certificate, a dropped connection, a passed
// time limit or a throwing transport. The sentences here are compared whole, so a change of
// wording in the client must be repeated here.
const QString connectionUnavailable =
    QStringLiteral("Connection unavailable. The report is saved and will retry while Vantrel is running.");
// Expected when an HTTP reply did arrive but does not prove that the report became an issue.
const QString notConfirmed =
    QStringLiteral("Delivery was not confirmed. Your report is saved; retry later, or copy/export it for recovery.");
const QString busy = QStringLiteral("Reporting is busy. Your report is saved and will retry in a few minutes.");
const QString tooLarge = QStringLiteral("This saved report is too large to send. Copy or export it for recovery.");

// The relay must already be running, because its address is read here, and must outlive the
// exchange. The client TLS settings come from the same shared TestAuthority that supplies the
// untrusted certificate further down.
ReportingEndpoints endpointsOf(const LocalService& relay) {
    ReportingEndpoints endpoints;
    endpoints.relay = relay.url(QStringLiteral("/v1/reports"));
    endpoints.trackerWebHost = webHost;
    endpoints.tls = TestAuthority::shared().clientTls();
    return endpoints;
}

SupportReport sampleReport() {
    // The 250 milliseconds are there on purpose: the wire form has to drop them, which the first
    // test checks.
    SupportReport report({{QStringLiteral("App"), QStringLiteral("test")}}, {QStringLiteral("{\"event\":\"launch\"}")},
                         QDateTime(QDate(2026, 5, 1), QTime(9, 30, 15, 250), Qt::UTC));
    report.notes = QStringLiteral("It broke");
    return report;
}

// The sentence of the failure, or "delivered" when the report was accepted.
QString outcome(const ReportingServiceClient& client, const SupportReport& report) {
    // Only ReportError becomes text. An exception of another type passes through and fails the
    // test, so these tests also show that the client turns transport failures into its own error.
    try {
        awaitTask(client.sendReport(report));
        return QStringLiteral("delivered");
    } catch (const ReportError& error) {
        return error.message();
    }
}

// Plans one relay answer. The body travels as a JSON string, so it has to be valid UTF-8; bytes
// that are not would be replaced in the conversion.
QJsonObject scriptedReply(int status, const QByteArray& body, QJsonObject headers = {}, double delay = 0) {
    return {{"status", status}, {"body", QString::fromUtf8(body)}, {"headers", headers}, {"delay", delay}};
}

LocalService relayAnswering(const QList<QJsonObject>& replies) {
    QJsonArray planned;
    for (const QJsonObject& reply : replies)
        planned.append(reply);
    // Built directly in the return statement, so the service is neither copied nor moved on its
    // way to the caller.
    return LocalService(LocalService::Kind::relay, {{"web_host", webHost}, {"replies", planned}});
}

TEST(ReportingServiceClient, PostsTheWireReportOnceAndReturnsTheReceipt) {
    const LocalService relay(LocalService::Kind::relay, {{"web_host", webHost}});
    const SupportReport report = sampleReport();
    // The client is a temporary that lives until the end of this full expression, which is long
    // enough because awaitTask finishes the exchange within it.
    const LinearReceipt receipt = awaitTask(ReportingServiceClient(endpointsOf(relay)).sendReport(report));
    EXPECT_EQ(receipt,
              (LinearReceipt{UuidText::upper(report.id), QStringLiteral("VTL-1"),
                             QStringLiteral("https://issues.vantrel.test/vantrel/issue/VTL-1/problem-report")}));
    const QList<LocalService::Request> requests = relay.requests();
    // An assertion that stops the test, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/reports");
    // The count is checked beside the value, since a header sent twice could still show the right
    // text.
    EXPECT_EQ(requests[0].headerCount("Content-Type"), 1);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The request must carry neither credentials nor cookies.
    EXPECT_EQ(requests[0].headerCount("Authorization"), 0);
    EXPECT_EQ(requests[0].headerCount("Cookie"), 0);
    const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
    // Compared as parsed objects, so the order of members and the spacing of the body do not
    // matter.
    EXPECT_EQ(body, report.toJson(SupportReport::DateForm::wire));
    // The report was created at 09:30:15.250, and the wire text ends at the whole second.
    EXPECT_EQ(body.value(QLatin1StringView("createdAt")).toString(), QStringLiteral("2026-05-01T09:30:15Z"));
    EXPECT_FALSE(body.contains(QLatin1StringView("teamId")));
}

// A report whose wire form is exactly size bytes.
SupportReport reportOfWireSize(qsizetype size) {
    SupportReport report = sampleReport();
    report.notes.clear();
    // Measured with empty notes in compact form, so the difference to the wanted size is what the
    // notes must fill.
    const qsizetype bare =
        QJsonDocument(report.toJson(SupportReport::DateForm::wire)).toJson(QJsonDocument::Compact).size();
    // The letter x takes one byte in UTF-8 and needs no JSON escape, so one letter adds one byte.
    // If the bare form had 300 bytes, a size of 262,144 would need 261,844 letters.
    report.notes = QString(size - bare, u'x');
    return report;
}

// The limit is inclusive: 262,144 bytes are delivered and 262,145 are refused. The relay's count
// stays at 1 after the second call, which shows that the size is checked before anything is sent.
TEST(ReportingServiceClient, SendsABodyOfExactlyTheLimitAndRefusesOneByteMoreWithoutSending) {
    const LocalService relay(LocalService::Kind::relay, {{"web_host", webHost}});
    const ReportingServiceClient client(endpointsOf(relay));
    EXPECT_EQ(outcome(client, reportOfWireSize(262'144)), QStringLiteral("delivered"));
    ASSERT_EQ(relay.requests().size(), 1);
    EXPECT_EQ(relay.requests()[0].body.size(), 262'144);
    EXPECT_EQ(outcome(client, reportOfWireSize(262'145)), tooLarge);
    EXPECT_EQ(relay.requests().size(), 1);
}

// One relay answer and the text outcome must give for it. The reply is a function because the
// report, and with it the identity a valid receipt repeats, exists only once the test runs.
struct ReplyRow {
    const char* name;
    // The reply to a report with this identity.
    std::function<QJsonObject(const QString& id)> reply;
    QString outcome;
};

class RelayReply : public testing::TestWithParam<ReplyRow> {};

// The receipt identity is taken from the very report that is sent. The final count of one request
// shows that neither a refusal, a redirect nor a dropped connection makes the client send again by
// itself.
TEST_P(RelayReply, IsAcceptedOnlyWhenItProvesThisReportBecameAnIssue) {
    const SupportReport report = sampleReport();
    const LocalService relay = relayAnswering({GetParam().reply(UuidText::upper(report.id))});
    EXPECT_EQ(outcome(ReportingServiceClient(endpointsOf(relay)), report), GetParam().outcome);
    EXPECT_EQ(relay.requests().size(), 1);
}

// The schema is a QJsonValue rather than an int so that a row can pass a boolean and have it stay
// a boolean in the JSON.
QJsonObject receiptReply(const QString& id, const QString& identifier, const QString& url, const QJsonValue& schema = 1,
                         int status = 200) {
    const QJsonObject body{{"schemaVersion", schema},
                           {"receipt", QJsonObject{{"id", id}, {"identifier", identifier}, {"url", url}}}};
    return scriptedReply(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A valid receipt for VTL-12 at path on the tracker's web host.
ReplyRow pathRow(const char* name, const char* path, bool accepted) {
    // The lambda keeps the bare pointer, not a copy of the text, so path must outlive the row; the
    // string literals in the table do.
    return {name,
            [path](const QString& id) {
                return receiptReply(id, QStringLiteral("VTL-12"), QStringLiteral("https://") + webHost + path);
            },
            accepted ? QStringLiteral("delivered") : notConfirmed};
}

// A wrong identifier is percent-encoded in the address: a final line break becomes %0A there,
// while the receipt's identifier keeps the raw character.
ReplyRow identifierRow(const char* name, const char* identifier, bool accepted) {
    return {name,
            [identifier](const QString& id) {
                // The address names the identifier, so only the identifier's own rule can refuse.
                return receiptReply(id, identifier,
                                    QStringLiteral("https://issues.vantrel.test/issue/") +
                                        QString::fromLatin1(QByteArray(identifier).toPercentEncoding()));
            },
            accepted ? QStringLiteral("delivered") : notConfirmed};
}

// For addresses that must be refused. Identity and identifier are valid, which leaves the address
// as the reason.
ReplyRow urlRow(const char* name, const char* url) {
    return {name, [url](const QString& id) { return receiptReply(id, QStringLiteral("VTL-12"), url); }, notConfirmed};
}

// Most refusals spoil one property of an otherwise valid receipt, so a failing row points at the
// rule that broke. Accepted rows stand beside close misses: the path may have a workspace before
// the issue or a title after it, but VTL-123 and VTL-1 do not pass for VTL-12.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayReply,
    testing::Values(
        ReplyRow{"busy_429", [](const QString&) { return scriptedReply(429, "{}"); }, busy},
        ReplyRow{"server_error_500", [](const QString&) { return scriptedReply(500, "{}"); }, notConfirmed},
        ReplyRow{"unauthorized_401", [](const QString&) { return scriptedReply(401, "{}"); }, notConfirmed},
        ReplyRow{"redirect_302_not_followed",
                 [](const QString&) {
                     // The target is a loopback port rather than the relay, so following the
                     // redirect would not reach the planned service. The 302 itself has to count
                     // as an unconfirmed delivery.
                     return scriptedReply(302, "", {{"Location", "https://127.0.0.1:1/v1/reports"}});
                 },
                 notConfirmed},
        ReplyRow{"accepted_202",
                 [](const QString& id) {
                     // The receipt is valid in full, so the status alone causes the refusal: 202
                     // does not count as 200 does.
                     return receiptReply(id, "VTL-12", "https://issues.vantrel.test/issue/VTL-12", 1, 202);
                 },
                 notConfirmed},
        ReplyRow{"connection_closed_without_reply",
                 [](const QString&) {
                     return QJsonObject{{"drop", true}};
                 },
                 connectionUnavailable},
        ReplyRow{"reply_of_16385_bytes",
                 [](const QString& id) {
                     QJsonObject valid = receiptReply(id, "VTL-12", "https://issues.vantrel.test/issue/VTL-12");
                     QJsonObject body = QJsonDocument::fromJson(valid.value("body").toString().toUtf8()).object();
                     const qsizetype bare = QJsonDocument(body).toJson(QJsonDocument::Compact).size();
                     // The 13 bytes are what the member adds besides its value: a comma, nine
                     // characters for the quoted name, a colon and two quotes. From a bare size of
                     // 150 the padding is 16,222 letters, and 150 + 13 + 16,222 makes 16,385.
                     body.insert("padding", QString(16'385 - bare - 13, u'p'));
                     return scriptedReply(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
                 },
                 notConfirmed},
        ReplyRow{"reply_of_16384_bytes",
                 [](const QString& id) {
                     QJsonObject valid = receiptReply(id, "VTL-12", "https://issues.vantrel.test/issue/VTL-12");
                     QJsonObject body = QJsonDocument::fromJson(valid.value("body").toString().toUtf8()).object();
                     const qsizetype bare = QJsonDocument(body).toJson(QJsonDocument::Compact).size();
                     // One letter less than in the row before gives 16,384 bytes, which is still
                     // accepted.
                     body.insert("padding", QString(16'384 - bare - 13, u'p'));
                     return scriptedReply(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
                 },
                 QStringLiteral("delivered")},
        ReplyRow{"not_json", [](const QString&) { return scriptedReply(200, "receipt: yes"); }, notConfirmed},
        ReplyRow{"another_report",
                 [](const QString&) {
                     // A fresh identity makes a well-formed receipt that belongs to some other
                     // report.
                     return receiptReply(UuidText::upper(QUuid::createUuid()), "VTL-12",
                                         "https://issues.vantrel.test/issue/VTL-12");
                 },
                 notConfirmed},
        ReplyRow{"same_identity_in_lower_case",
                 [](const QString& id) {
                     // Identities are compared without regard to letter case, although the client
                     // sends upper case.
                     return receiptReply(id.toLower(), "VTL-12", "https://issues.vantrel.test/issue/VTL-12");
                 },
                 QStringLiteral("delivered")},
        ReplyRow{
            "schema_2",
            [](const QString& id) { return receiptReply(id, "VTL-12", "https://issues.vantrel.test/issue/VTL-12", 2); },
            notConfirmed},
        ReplyRow{"schema_as_flag",
                 [](const QString& id) {
                     // A JSON true must not be read as the number 1.
                     return receiptReply(id, "VTL-12", "https://issues.vantrel.test/issue/VTL-12", true);
                 },
                 notConfirmed},
        identifierRow("identifier_VTL_1", "VTL-1", true), identifierRow("identifier_VTL_0", "VTL-0", false),
        identifierRow("identifier_leading_zero", "VTL-012", false),
        identifierRow("identifier_other_team", "ABC-12", false),
        identifierRow("identifier_trailing_text", "VTL-12 x", false),
        identifierRow("identifier_final_line_break", "VTL-12\n", false), identifierRow("identifier_empty", "", false),
        urlRow("url_http", "http://issues.vantrel.test/issue/VTL-12"),
        urlRow("url_port", "https://issues.vantrel.test:8443/issue/VTL-12"),
        urlRow("url_user", "https://someone@issues.vantrel.test/issue/VTL-12"),
        urlRow("url_password", "https://:secret@issues.vantrel.test/issue/VTL-12"),
        urlRow("url_other_host", "https://elsewhere.test/issue/VTL-12"),
        urlRow("url_subdomain", "https://evil.issues.vantrel.test/issue/VTL-12"),
        pathRow("path_issue", "/issue/VTL-12", true), pathRow("path_with_title", "/issue/VTL-12/some-title", true),
        pathRow("path_in_workspace", "/workspace/issue/VTL-12", true),
        pathRow("path_longer_identifier", "/issue/VTL-123", false),
        pathRow("path_shorter_identifier", "/issue/VTL-1", false)),
    TestSupport::RowName());

TEST(ReportingServiceClient, UntrustedCertificateIsAConnectionFailureAndNothingArrives) {
    // The relay presents a certificate the client's TLS settings do not accept. The handshake
    // fails before the report is written, hence the empty request list.
    const LocalService stranger(LocalService::Kind::relay, {{"web_host", webHost}},
                                TestAuthority::shared().untrusted());
    EXPECT_EQ(outcome(ReportingServiceClient(endpointsOf(stranger)), sampleReport()), connectionUnavailable);
    EXPECT_TRUE(stranger.requests().isEmpty());
}

TEST(ReportingServiceClient, SlowReplyWithinTheLimitsIsAccepted) {
    const SupportReport report = sampleReport();
    const LocalService slow = relayAnswering({[&] {
        QJsonObject reply =
            receiptReply(UuidText::upper(report.id), "VTL-3", "https://issues.vantrel.test/issue/VTL-3");
        // Replaces the delay of 0 that scriptedReply put in.
        reply.insert("delay", 1.0);
        return reply;
    }()});
    EXPECT_EQ(outcome(ReportingServiceClient(endpointsOf(slow)), report), QStringLiteral("delivered"));
}

TEST(ReportingServiceClient, ExchangeLongerThanTheWholeLimitIsAbortedAsAConnectionFailure) {
    const SupportReport report = sampleReport();
    // The receipt is valid, so time is the one thing that can make this exchange fail.
    QJsonObject reply = receiptReply(UuidText::upper(report.id), "VTL-3", "https://issues.vantrel.test/issue/VTL-3");
    reply.insert("delay", 5.0);
    const LocalService relay = relayAnswering({reply});
    // Kept in a variable because the custom transport must get the same TLS settings as the
    // client.
    const ReportingEndpoints endpoints = endpointsOf(relay);
    const ReportingServiceClient client(
        endpoints, makeDefaultTransport(endpoints.tls, {std::chrono::seconds(4), std::chrono::milliseconds(500)}));
    EXPECT_EQ(outcome(client, report), connectionUnavailable);
}

TEST(ReportingServiceClient, TransportErrorTextNeverReachesTheSentence) {
    ReportingEndpoints endpoints;
    endpoints.relay = QUrl(QStringLiteral("https://relay.vantrel.invalid/v1/reports"));
    const ReportingServiceClient client(endpoints, [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of surfacing when the task
        // is awaited.
        throw std::runtime_error("socket 12 said: secret internal detail");
        co_return HttpResponse{};
    });
    EXPECT_EQ(outcome(client, sampleReport()), connectionUnavailable);
}

TEST(ReportingServiceClient, ResponseThatIsNotHttpIsNotConfirmedForRetry) {
    ReportingEndpoints endpoints;
    endpoints.relay = QUrl(QStringLiteral("https://relay.vantrel.invalid/v1/reports"));
    const ReportingServiceClient client(endpoints, [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // A response without a status gets a sentence of its own, different from notConfirmed.
        co_return HttpResponse{std::nullopt, "data"};
    });
    EXPECT_EQ(outcome(client, sampleReport()),
              QStringLiteral("Delivery was not confirmed. Your report is saved for retry."));
}

TEST(ReportingServiceClient, WithoutARelayNothingIsSent) {
    int sent = 0;
    // The lambda holds a reference to sent, which is declared first and so outlives the client. A
    // count of 0 proves that the missing relay is noticed before the transport is called.
    const ReportingServiceClient client(ReportingEndpoints{}, [&sent](HttpRequest) -> QCoro::Task<HttpResponse> {
        ++sent;
        co_return HttpResponse{200, {}};
    });
    EXPECT_EQ(
        outcome(client, sampleReport()),
        QStringLiteral(
            "This build of Vantrel has no reporting service. The report is saved; copy or export it to share it."));
    EXPECT_EQ(sent, 0);
}

} // namespace
