#pragma once

#include "reporting/HttpTransport.h"
#include "reporting/LinearReceipt.h"
#include "reporting/ReportingEndpoints.h"
#include "reporting/SupportReport.h"

#include <QCoro/QCoroTask>

// Sends one report to the reporting relay, which files it as an issue of the
// makers' own tracker team, and accepts the answer only when it proves that
// exactly this report became an issue. Failures are ReportError sentences;
// nothing is retried here.
class ReportingServiceClient {
public:
    static constexpr qsizetype largestReport = 262'144;
    static constexpr qsizetype largestReply = 16'384;

    // Over the given transport, or a default one with the endpoints' TLS settings.
    explicit ReportingServiceClient(ReportingEndpoints endpoints, HttpTransport transport = {});

    // The relay's address, whose text a report queued for it keeps.
    const QUrl& endpoint() const { return m_endpoints.relay; }

    QCoro::Task<LinearReceipt> sendReport(SupportReport report) const;

private:
    // The receipt of a status-200 reply body; throws the not-confirmed
    // sentence unless every check holds.
    LinearReceipt acceptedReceipt(const QByteArray& body, const SupportReport& report) const;

    ReportingEndpoints m_endpoints;
    HttpTransport m_transport;
};
