#pragma once

#include <QString>

// Sentences more than one part of problem reporting gives.
namespace ReportSentences {

// Either client, when no response arrives.
inline const QString connectionUnavailable =
    QStringLiteral("Connection unavailable. The report is saved and will retry while Vantrel is running.");

// A build made without the service a report would go through.
inline const QString noReportingService = QStringLiteral(
    "This build of Vantrel has no reporting service. The report is saved; copy or export it to share it.");

// The relay's verification run of a build made without a relay.
inline const QString noServiceToVerify = QStringLiteral(
    "This build of Vantrel has no reporting service, so there is no delivery to verify. Nothing was stored or sent.");

inline const QString keyHasControlCharacters =
    QStringLiteral("The Linear key contains line breaks or other control characters. Paste the key again.");

} // namespace ReportSentences
