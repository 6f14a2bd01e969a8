#include "analytics/AnalyticsService.h"

#include "platform/AppPaths.h"

#include <QRegularExpression>

AnalyticsService AnalyticsService::fromBuild() {
    return {QStringLiteral(VANTREL_ANALYTICS_KEY), QUrl(QStringLiteral(VANTREL_ANALYTICS_ENDPOINT)), {}};
}

bool AnalyticsService::isUsable() const {
    static const QRegularExpression keyForm(QStringLiteral("^phc_[A-Za-z0-9]{44}$"));
    if (!keyForm.match(projectKey).hasMatch()) return false;
    return endpoint.isValid() && endpoint.scheme() == QLatin1String("https") && !endpoint.host().isEmpty() &&
           endpoint.userInfo().isEmpty() && !endpoint.hasQuery() && !endpoint.hasFragment();
}

QString AnalyticsService::storeFolder() const { return AppPaths::dataDirectory() + QLatin1Char('/') + projectKey; }
