/*
 * Posts one report as compact JSON to the relay and turns the answer into a receipt or a
 * ReportError. sendReport refuses a build without a usable relay, and a body over the limit,
 * before the transport is called, then sorts the outcome by status. A body that came with status
 * 200 goes to acceptedReceipt, which believes it only when it names this very report.
 */
#include "reporting/ReportingServiceClient.h"

#include "reporting/ReportError.h"
#include "reporting/ReportSentences.h"
#include "reporting/UuidText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString notConfirmed =
    QStringLiteral("Delivery was not confirmed. Your report is saved; retry later, or copy/export it for recovery.");

} // namespace

// m_endpoints is declared before m_transport, so its TLS settings are in place when the default
// transport is made; the parameter has been moved from by then.
ReportingServiceClient::ReportingServiceClient(ReportingEndpoints endpoints, HttpTransport transport)
    : m_endpoints(std::move(endpoints)),
      m_transport(transport ? std::move(transport) : makeDefaultTransport(m_endpoints.tls)) {}

// The report is taken by value because it is needed again after the wait, to check the receipt.
// The client's own members are read then too, so it must outlive the task.
QCoro::Task<LinearReceipt> ReportingServiceClient::sendReport(SupportReport report) const {
    if (!m_endpoints.hasRelay()) throw ReportError(ReportSentences::noReportingService);
    HttpRequest request;
    request.url = m_endpoints.relay;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(report.toJson(SupportReport::DateForm::wire)).toJson(QJsonDocument::Compact);
    request.responseLimit = largestReply;
    // The limit counts encoded UTF-8 bytes, not characters, so it can be checked only once the
    // body is built.
    if (request.body.size() > largestReport)
        throw ReportError(QStringLiteral("This saved report is too large to send. Copy or export it for recovery."));

    HttpResponse response;
    try {
        response = co_await m_transport(std::move(request));
    } catch (const std::exception&) {
        throw ReportError(ReportSentences::connectionUnavailable);
    }
    if (!response.status)
        throw ReportError(QStringLiteral("Delivery was not confirmed. Your report is saved for retry."));
    if (*response.status == 429)
        throw ReportError(QStringLiteral("Reporting is busy. Your report is saved and will retry in a few minutes."));
    if (*response.status != 200) throw ReportError(notConfirmed);
    co_return acceptedReceipt(response.body, report);
}

LinearReceipt ReportingServiceClient::acceptedReceipt(const QByteArray& body, const SupportReport& report) const {
    // \z, not $: "$" would also match before a final line break.
    static const QRegularExpression identifierForm(QStringLiteral("\\AVTL-[1-9][0-9]*\\z"));
    if (body.size() > largestReply) throw ReportError(notConfirmed);
    QJsonParseError parsing{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsing);
    // For a body that is not an object this gives an empty one, so the lookups below are harmless
    // and a single check can follow them.
    const QJsonObject reply = document.object();
    const QJsonValue schema = reply.value(QLatin1StringView("schemaVersion"));
    const QJsonValue members = reply.value(QLatin1StringView("receipt"));
    if (parsing.error != QJsonParseError::NoError || !document.isObject() || !schema.isDouble() || !members.isObject())
        throw ReportError(notConfirmed);
    const QJsonObject fields = members.toObject();
    const QJsonValue id = fields.value(QLatin1StringView("id"));
    const QJsonValue identifier = fields.value(QLatin1StringView("identifier"));
    const QJsonValue url = fields.value(QLatin1StringView("url"));
    if (!id.isString() || !identifier.isString() || !url.isString()) throw ReportError(notConfirmed);
    const LinearReceipt receipt{id.toString(), identifier.toString(), url.toString()};

    const std::optional<QUuid> receiptID = UuidText::parse(receipt.id);
    const std::optional<QUrl> link = receipt.link(m_endpoints.trackerWebHost);
    // Ids are compared as UUID values, not as text. A well-formed receipt for another report fails
    // here.
    if (schema.toDouble() != 1 || !receiptID || *receiptID != report.id ||
        !identifierForm.match(receipt.identifier).hasMatch() || !link)
        throw ReportError(notConfirmed);
    // The identifier must fill its path segment: for VTL-12, "/issue/VTL-12/title" passes and
    // "/issue/VTL-123" does not.
    const QRegularExpression issuePath(QStringLiteral("/issue/") + QRegularExpression::escape(receipt.identifier) +
                                       QStringLiteral("(?:/|\\z)"));
    if (!issuePath.match(link->path()).hasMatch()) throw ReportError(notConfirmed);
    return receipt;
}
