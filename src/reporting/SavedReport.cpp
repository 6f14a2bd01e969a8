/*
 * Converts a saved report to and from its file form and derives the status words and the lighter
 * summary from it. The record and its summary share one status rule, so a list and an opened
 * report agree.
 */
#include "reporting/SavedReport.h"

#include "reporting/RecordDecoding.h"

namespace {

// The receipt is asked first: a delivered record that still has its destination reads as sent, not
// pending.
QString statusOf(const std::optional<LinearReceipt>& receipt, bool hasDestination) {
    if (receipt) return QStringLiteral("Sent \u00B7 ") + receipt->identifier;
    if (hasDestination) return QStringLiteral("Pending");
    return QStringLiteral("Draft");
}

} // namespace

QString SavedReport::statusText() const { return statusOf(receipt, hasDestination()); }

QJsonObject SavedReport::toJson() const {
    QJsonObject object{{QStringLiteral("report"), report.toJson(SupportReport::DateForm::file)}};
    if (team) object.insert(QStringLiteral("team"), team->toJson());
    if (serviceEndpoint) object.insert(QStringLiteral("serviceEndpoint"), *serviceEndpoint);
    if (receipt) object.insert(QStringLiteral("receipt"), receipt->toJson());
    if (lastError) object.insert(QStringLiteral("lastError"), *lastError);
    return object;
}

SavedReport SavedReport::fromJson(QByteArrayView json) { return RecordDecoding::Reader().savedReport(json); }

SavedReportSummary SavedReportSummary::of(const SavedReport& record) {
    // These values are positional and must follow the member order of SavedReportSummary.
    return {record.report.id,       record.report.createdAt, record.report.notes, record.team,
            record.serviceEndpoint, record.receipt,          record.lastError};
}

QString SavedReportSummary::statusText() const { return statusOf(receipt, hasDestination()); }
