#pragma once

#include "reporting/LinearReceipt.h"
#include "reporting/ReportingEndpoints.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace SelfTests {

// Proves against the reporting relay that a report is delivered exactly once
// even when the answer to a successful delivery is lost: one synthetic
// report through an outbox over the check folder (the argument after
// "--reporting-check-directory"), its answer discarded, the outbox
// restarted and the report retried, then sent twice more at once; every
// attempt must end at the same issue, and the receipt must be kept. Never
// touches the user's reports, settings or keyring; a build without a relay
// fails before anything is stored. Returns the receipt; throws LabError or
// ReportError.
QCoro::Task<LinearReceipt> verifyReportingService(QStringList arguments, ReportingEndpoints endpoints);

// Throws the refusal when folder cannot be a check folder: it is the
// application's data folder or inside it (its real pending reports would be
// sent), or it holds anything but what a check run leaves ("Reports" with
// saved reports, a legacy "draft.json").
void requireIsolatedCheckFolder(const QString& folder);

// The "--reporting-verify" run: "REPORTING_SERVICE_VERIFIED " and the
// receipt's JSON, then quit; or "REPORTING_VERIFICATION_FAILED: " and the
// failure's sentence, and an exit with status 1 at once.
QCoro::Task<> runReportingVerify(QStringList arguments, ReportingEndpoints endpoints);

} // namespace SelfTests
