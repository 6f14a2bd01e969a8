#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

// The analytics project usage events go to, and its ingestion endpoint. Both
// are build settings; a build that names none sends nothing.
struct AnalyticsService {
    QString projectKey;
    QUrl endpoint;
    // TLS settings of the uploads (trusted certificates), the system's when
    // empty; peer and host verification are always switched on whatever this
    // holds. The system's are read by the client that uploads: reading them
    // loads the TLS library, which a run that sends nothing never needs.
    std::optional<QSslConfiguration> tls;

    // The project and endpoint this build was made with.
    static AnalyticsService fromBuild();

    // A project key of the vendor's form ("phc_" and 44 letters or digits,
    // so it is safe as a folder name) and an https endpoint with a host and
    // nothing that could carry a credential.
    bool isUsable() const;

    // The folder holding the client's queue: the application's data folder /
    // the project key. Only meaningful for a usable service.
    QString storeFolder() const;
};
