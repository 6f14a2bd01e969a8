/*
 * Builds the delivery addresses from the build's macros and judges whether each can be used;
 * strict parsing throws nothing, so a malformed address first shows when hasRelay or hasTracker
 * answers false.
 */
#include "reporting/ReportingEndpoints.h"

namespace {

bool isServiceAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasFragment();
}

} // namespace

ReportingEndpoints ReportingEndpoints::fromBuild() {
    // No TLS settings of its own: the system's, read at the first request.
    return {.relay = QUrl(QStringLiteral(VANTREL_REPORTING_RELAY_ENDPOINT), QUrl::StrictMode),
            .tracker = QUrl(QStringLiteral(VANTREL_TRACKER_GRAPHQL_ENDPOINT), QUrl::StrictMode),
            .trackerWebHost = QStringLiteral(VANTREL_TRACKER_WEB_HOST).toLower(),
            .tls = std::nullopt};
}

bool ReportingEndpoints::hasRelay() const {
    // The path is compared whole: "/v1/reports/" with a closing slash is refused.
    return isServiceAddress(relay) && relay.path() == QLatin1String("/v1/reports") && !relay.hasQuery();
}

bool ReportingEndpoints::hasTracker() const { return isServiceAddress(tracker); }
