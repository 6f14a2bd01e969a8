#pragma once

#include "reporting/LinearReceipt.h"
#include "reporting/LinearTeam.h"
#include "reporting/SupportReport.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

// A report as the archive keeps it: where it is to go, its receipt once
// delivered and the last failed attempt's sentence. A plain value.
struct SavedReport {
    SupportReport report;
    // Set when the report goes straight to this tracker team.
    std::optional<LinearTeam> team;
    // Set when the report goes through the reporting relay: the relay's
    // address as it was when the report was queued.
    std::optional<QString> serviceEndpoint;
    std::optional<LinearReceipt> receipt;
    std::optional<QString> lastError;

    SavedReport() = default;
    explicit SavedReport(SupportReport report, std::optional<LinearTeam> team = std::nullopt,
                         std::optional<QString> serviceEndpoint = std::nullopt,
                         std::optional<LinearReceipt> receipt = std::nullopt,
                         std::optional<QString> lastError = std::nullopt)
        : report(std::move(report)), team(std::move(team)), serviceEndpoint(std::move(serviceEndpoint)),
          receipt(std::move(receipt)), lastError(std::move(lastError)) {}

    bool operator==(const SavedReport&) const = default;

    // Queued for delivery, as opposed to a draft.
    bool hasDestination() const { return team || serviceEndpoint; }
    // Queued and not yet delivered.
    bool isPending() const { return hasDestination() && !receipt; }
    // "Sent · VTL-12", "Pending" or "Draft".
    QString statusText() const;

    // Optional members only when set.
    QJsonObject toJson() const;
    // Requires "report"; a missing or null optional member is absent; throws
    // DecodingError.
    static SavedReport fromJson(QByteArrayView json);
};

// What the outbox holds of a saved report while the application runs: all
// of it but the report's frozen environment and timeline, which stay in its
// file until a delivery or a window needs them. A thousand full reports
// would hold some 100 MB for as long as the application runs.
struct SavedReportSummary {
    QUuid id;
    QDateTime createdAt;
    QString notes;
    std::optional<LinearTeam> team;
    std::optional<QString> serviceEndpoint;
    std::optional<LinearReceipt> receipt;
    std::optional<QString> lastError;

    static SavedReportSummary of(const SavedReport& record);

    bool operator==(const SavedReportSummary&) const = default;

    bool hasDestination() const { return team || serviceEndpoint; }
    bool isPending() const { return hasDestination() && !receipt; }
    QString statusText() const;
};
