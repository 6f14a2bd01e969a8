/*
 * Delivers a report as one issue through Linear's GraphQL API, and lists the teams a key can see.
 * Both paths go through performGraphQL, which checks the key and the endpoint, sends the request
 * over the transport and passes on the "data" object of a reply without errors; the callers then
 * pick their own members out of it. Creating an issue first asks for one under the report's
 * identity, so the lookup must come before the mutation. An issue found and an issue just made
 * pass the same receipt check.
 */
#include "reporting/LinearClient.h"

#include "document/Graphemes.h"
#include "reporting/DecodingError.h"
#include "reporting/ReportError.h"
#include "reporting/ReportSentences.h"
#include "reporting/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace {

constexpr qint64 largestReply = 2'000'000;
constexpr qsizetype longestTitle = 120;

const QString teamsDocument = QStringLiteral(
    "query Teams($after: String) { teams(first: 100, after: $after) { nodes { id name key } pageInfo { hasNextPage "
    "endCursor } } }");
const QString existingDocument =
    QStringLiteral("query Existing($id: ID!) { issues(filter: { id: { eq: $id } }, first: 1, includeArchived: true) { "
                   "nodes { id identifier url } } }");
const QString createDocument = QStringLiteral(
    "mutation Report($input: IssueCreateInput!) { issueCreate(input: $input) { success issue { id identifier url } } "
    "}");

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The key goes into a header as it is; a line break there would end it.
bool holdsControlCharacter(const QString& key) {
    return std::any_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::optional<QJsonObject> objectMember(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

// The array's elements when every one is an object.
std::optional<QList<QJsonObject>> objectArray(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    if (!value.isArray()) return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue element : value.toArray()) {
        // One element of another type voids the whole list; skipping it would pass a partial list
        // off as complete.
        if (!element.isObject()) return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

// The sentences of the failures that depend on what a request is for.
struct FailureWords {
    QString noTracker;
    QString unreachable;
    // Ends the sentence of a failure that another try may mend.
    QString later;
};

FailureWords failureWords(LinearClient::Purpose purpose) {
    if (purpose == LinearClient::Purpose::keyCheck)
        return {QStringLiteral("This build of Vantrel does not connect to Linear, so no key can be checked."),
                QStringLiteral("Linear could not be reached. Check your connection and try again."),
                QStringLiteral("Try again later.")};
    return {ReportSentences::noReportingService, ReportSentences::connectionUnavailable,
            QStringLiteral("Report kept for retry.")};
}

} // namespace

// The endpoints are moved into the member first, and the default transport then reads its TLS
// settings from that member. This rests on m_endpoints being declared before m_transport. An empty
// function counts as no transport given.
LinearClient::LinearClient(ReportingEndpoints endpoints, HttpTransport transport)
    : m_endpoints(std::move(endpoints)),
      m_transport(transport ? std::move(transport) : makeDefaultTransport(m_endpoints.tls)) {}

QCoro::Task<QJsonObject> LinearClient::performGraphQL(QString document, QJsonObject variables, QString key,
                                                      Purpose purpose) const {
    const FailureWords words = failureWords(purpose);
    // Both checks come before anything is sent, the key's first: with a bad key and no tracker,
    // the caller hears about the key.
    if (holdsControlCharacter(key)) throw ReportError(ReportSentences::keyHasControlCharacters);
    if (!m_endpoints.hasTracker()) throw ReportError(words.noTracker);
    HttpRequest request;
    request.url = m_endpoints.tracker;
    request.headers = {{"Authorization", key.toUtf8()}, {"Content-Type", "application/json"}};
    request.body =
        QJsonDocument(QJsonObject{{QStringLiteral("query"), document}, {QStringLiteral("variables"), variables}})
            .toJson(QJsonDocument::Compact);
    request.responseLimit = largestReply;

    HttpResponse response;
    try {
        response = co_await m_transport(std::move(request));
    } catch (const std::exception&) {
        throw ReportError(words.unreachable);
    }
    if (!response.status) throw ReportError(QStringLiteral("No response from Linear. ") + words.later);
    const int status = *response.status;
    if (status == 401 || status == 403)
        throw ReportError(
            QStringLiteral("Linear rejected the key. Check its Read and Create issues permissions and team access."));
    if (status != 200) throw ReportError(QStringLiteral("Linear is unavailable (HTTP %1). ").arg(status) + words.later);
    const QString unconfirmed =
        QStringLiteral("Linear could not confirm the request. Check the key and team permissions. ") + words.later;
    // Must come before parsing: a body cut off by the transport would otherwise fail as broken
    // JSON and throw DecodingError. Exactly 2,000,000 bytes still pass.
    if (response.body.size() > largestReply) throw ReportError(unconfirmed);
    QJsonParseError parsing{};
    const QJsonDocument reply = QJsonDocument::fromJson(response.body, &parsing);
    if (parsing.error != QJsonParseError::NoError) throw DecodingError();
    const QJsonObject top = reply.object();
    const std::optional<QJsonObject> data = objectMember(top, QLatin1StringView("data"));
    // GraphQL can report a failure with status 200, so the "errors" member decides, even when
    // "data" stands beside it. A top-level array gives an empty object() and is refused here too.
    if (!reply.isObject() || top.isEmpty() || top.contains(QLatin1StringView("errors")) || !data)
        throw ReportError(unconfirmed);
    co_return *data;
}

QCoro::Task<QList<LinearTeam>> LinearClient::fetchTeams(QString key) const {
    QList<LinearTeam> teams;
    QJsonObject variables;
    for (int page = 0; page < teamPageLimit; ++page) {
        // The first page is asked for without a cursor; later ones carry the last endCursor. With
        // 100 teams a page, the limit of 50 pages allows 5,000.
        const QJsonObject data = co_await performGraphQL(teamsDocument, variables, key, Purpose::keyCheck);
        const std::optional<QJsonObject> listing = objectMember(data, QLatin1StringView("teams"));
        const std::optional<QList<QJsonObject>> nodes =
            listing ? objectArray(*listing, QLatin1StringView("nodes")) : std::nullopt;
        const std::optional<QJsonObject> pageInfo =
            listing ? objectMember(*listing, QLatin1StringView("pageInfo")) : std::nullopt;
        if (!nodes || !pageInfo) throw ReportError(QStringLiteral("Could not read Linear teams."));
        for (const QJsonObject& node : *nodes)
            teams.append(LinearTeam::fromJson(node));
        const QJsonValue more = pageInfo->value(QLatin1StringView("hasNextPage"));
        const QJsonValue cursor = pageInfo->value(QLatin1StringView("endCursor"));
        // Without a true flag and a text cursor there is nothing to go on with, so the teams read
        // so far are the answer, not a failure.
        if (!more.isBool() || !more.toBool() || !cursor.isString()) co_return teams;
        variables = {{QStringLiteral("after"), cursor.toString()}};
    }
    // Reached only when the fiftieth page still names a next one. The teams gathered are given up,
    // so that a cut listing is not taken for a full one.
    throw ReportError(QStringLiteral(
        "Linear listed more teams than Vantrel can show. Use a key limited to the team that should receive reports."));
}

QCoro::Task<LinearReceipt> LinearClient::createIssue(SupportReport report, QString teamID, QString key) const {
    // The same text serves for lookup and creation, which is what lets a repeated delivery find
    // the issue of an earlier one.
    const QString id = UuidText::upper(report.id);
    const QJsonObject found = co_await performGraphQL(existingDocument, QJsonObject{{QStringLiteral("id"), id}}, key);
    const std::optional<QJsonObject> issues = objectMember(found, QLatin1StringView("issues"));
    const std::optional<QList<QJsonObject>> nodes =
        issues ? objectArray(*issues, QLatin1StringView("nodes")) : std::nullopt;
    if (!nodes) throw ReportError(QStringLiteral("Could not check prior delivery. Report kept for retry."));
    // The issue exists already, possibly archived, so nothing is created; sending the mutation as
    // well would ask for a second issue under the same id.
    if (!nodes->isEmpty()) co_return validateReceipt(nodes->first(), report.id);

    const QJsonObject input{
        {QStringLiteral("id"), id},
        {QStringLiteral("teamId"), teamID},
        {QStringLiteral("title"), issueTitle(report.notes)},
        {QStringLiteral("description"), report.exportText()},
    };
    const QJsonObject created =
        co_await performGraphQL(createDocument, QJsonObject{{QStringLiteral("input"), input}}, key);
    const std::optional<QJsonObject> creation = objectMember(created, QLatin1StringView("issueCreate"));
    const QJsonValue success = creation ? creation->value(QLatin1StringView("success")) : QJsonValue();
    const std::optional<QJsonObject> issue =
        creation ? objectMember(*creation, QLatin1StringView("issue")) : std::nullopt;
    if (!success.isBool() || !success.toBool() || !issue)
        throw ReportError(QStringLiteral("Linear did not confirm creation. Report kept for retry."));
    co_return validateReceipt(*issue, report.id);
}

LinearReceipt LinearClient::validateReceipt(const QJsonObject& node, const QUuid& reportID) const {
    const LinearReceipt receipt = LinearReceipt::fromJson(node);
    const std::optional<QUuid> id = UuidText::parse(receipt.id);
    if (!id || *id != reportID || !receipt.link(m_endpoints.trackerWebHost))
        throw ReportError(QStringLiteral("Linear returned an unexpected receipt. Report kept for retry."));
    return receipt;
}

QString LinearClient::issueTitle(const QString& notes) {
    QString firstLine;
    qsizetype start = 0;
    // Full code points, so a character outside the BMP is one element and no cut falls inside a
    // surrogate pair.
    const QList<uint> scalars = notes.toUcs4();
    // Pieces between line breaks, empty ones dropped; a CR LF pair is one break.
    for (qsizetype i = 0; i <= scalars.size(); ++i) {
        if (i < scalars.size() && !isLineBreak(scalars[i])) continue;
        // For "\r\nCrash" the breaks at 0 and 1 only move start to 2; at i = 7, the end, the piece
        // of 5 from 2 is taken. The loop runs to i == size() so that a last line without a break
        // counts.
        if (i > start) {
            firstLine = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData() + start), i - start);
            break;
        }
        start = i + 1;
    }
    // Notes that are empty or only line breaks end here; a line of spaces counts as text and is
    // kept.
    if (firstLine.isEmpty()) firstLine = QStringLiteral("Problem report");
    return QStringLiteral("[Vantrel] ") + Graphemes::prefix(firstLine, longestTitle);
}
