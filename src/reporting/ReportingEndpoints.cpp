#include "reporting/ReportingEndpoints.h"

namespace {

bool isServiceAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasFragment();
}

} // namespace

ReportingEndpoints ReportingEndpoints::fromBuild() {
    return {QUrl(QStringLiteral(VANTREL_REPORTING_RELAY_ENDPOINT), QUrl::StrictMode),
            QUrl(QStringLiteral(VANTREL_TRACKER_GRAPHQL_ENDPOINT), QUrl::StrictMode),
            QStringLiteral(VANTREL_TRACKER_WEB_HOST).toLower()};
}

bool ReportingEndpoints::hasRelay() const {
    return isServiceAddress(relay) && relay.path() == QLatin1String("/v1/reports") && !relay.hasQuery();
}

bool ReportingEndpoints::hasTracker() const { return isServiceAddress(tracker); }
