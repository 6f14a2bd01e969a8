#pragma once

#include "reporting/HttpTransport.h"
#include "reporting/LinearReceipt.h"
#include "reporting/LinearTeam.h"
#include "reporting/ReportingEndpoints.h"
#include "reporting/SupportReport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

// The issue tracker's GraphQL API with the user's personal key: the teams a
// key can see, and one issue per report however often delivery is retried.
// Holds no key and no state between calls; the caller passes the key.
// Failures are ReportError sentences, except a reply that is not JSON and an
// issue or team node without its text members, which throw DecodingError.
class LinearClient {
public:
    // The most pages of teams read before the listing gives up.
    static constexpr int teamPageLimit = 50;

    // Over the given transport, or a default one with the endpoints' TLS settings.
    explicit LinearClient(ReportingEndpoints endpoints, HttpTransport transport = {});

    // The teams a key can see; its failures speak of the key, not of a report.
    QCoro::Task<QList<LinearTeam>> fetchTeams(QString key) const;
    // Finds the report's issue, made by an earlier attempt whose reply may
    // have been lost, or creates it with the report's identity as its own.
    QCoro::Task<LinearReceipt> createIssue(SupportReport report, QString teamID, QString key) const;
    // What a request is for, which its failures name: a report's delivery
    // keeps the report for another try, a key check keeps nothing.
    enum class Purpose { delivery, keyCheck };
    // The reply's "data" object.
    QCoro::Task<QJsonObject> performGraphQL(QString document, QJsonObject variables, QString key,
                                            Purpose purpose = Purpose::delivery) const;
    // The receipt of an issue node, accepted only when it names the report
    // and its address is an https address on the tracker's web host.
    LinearReceipt validateReceipt(const QJsonObject& node, const QUuid& reportID) const;

    // "[Vantrel] " and the first non-empty line of the notes, cut to 120
    // characters; "Problem report" without one.
    static QString issueTitle(const QString& notes);

private:
    ReportingEndpoints m_endpoints;
    HttpTransport m_transport;
};
