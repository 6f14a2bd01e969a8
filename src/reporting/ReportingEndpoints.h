#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

// Where reports go, fixed when the application is built; a build that names
// no relay sends no report anywhere and keeps every one saved.
struct ReportingEndpoints {
    // The reporting relay: https://host[:port]/v1/reports.
    QUrl relay;
    // The issue tracker's GraphQL endpoint.
    QUrl tracker;
    // The host name that the tracker's issue addresses carry.
    QString trackerWebHost;
    // TLS settings of every request (trusted certificates); peer and host
    // verification are always switched on whatever this holds. Empty: the
    // system's, read at the first request, since reading them loads the TLS
    // library, which a run that sends nothing never needs.
    std::optional<QSslConfiguration> tls;

    // What this build was made with.
    static ReportingEndpoints fromBuild();

    // Whether relay is an https address with a host, no user or password, the
    // path "/v1/reports" and no query or fragment.
    bool hasRelay() const;
    // Whether tracker is an https address with a host, no user or password
    // and no fragment.
    bool hasTracker() const;
};
