#pragma once

#include "diagnostics/Metrics.h"

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

class QUrl;

// What the problem-report window uses of the rest of the application,
// answered by the object that owns the window and outlives it. Here, apart
// from the window, so that owner may include it. Main thread only.
class SupportReportOutside {
public:
    // The first twelve entries of a new report's environment, taken now.
    virtual QMap<QString, QString> environment() const = 0;
    // The recent timing-log rows.
    virtual QCoro::Task<Metrics::RecentRows> recentRows() = 0;
    // Opens an issue's address in the user's browser.
    virtual void openLink(const QUrl& address) = 0;
    // Puts text on the clipboard as plain text; throws when refused.
    virtual void copyText(const QString& text) = 0;
    // Opens Settings on its Reporting page.
    virtual void openReportingSettings() = 0;

protected:
    ~SupportReportOutside() = default;
};
