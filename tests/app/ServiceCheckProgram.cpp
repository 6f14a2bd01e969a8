#include "app/RunApplication.h"
#include "app/modes/LaunchModes.h"

#include <QSslCertificate>

// The application whose verification runs talk to local services: the
// relay of "--reporting-verify" at VANTREL_TEST_RELAY, the analytics ingest
// of "--analytics-verify" at VANTREL_TEST_INGEST, each trusting the
// certificates in VANTREL_TEST_AUTHORITY. Only this test program reads them;
// the application itself sends only to the services it was built with.
int main(int argc, char** argv) {
    const auto tls = [] {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("VANTREL_TEST_AUTHORITY")));
        return tls;
    };
    reportingVerificationEndpoints = [tls] {
        ReportingEndpoints endpoints;
        endpoints.relay = QUrl(qEnvironmentVariable("VANTREL_TEST_RELAY"), QUrl::StrictMode);
        endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
        endpoints.tls = tls();
        return endpoints;
    };
    analyticsVerificationService = [tls] {
        return AnalyticsService{QStringLiteral("phc_") + QStringLiteral("Test").repeated(11),
                                QUrl(qEnvironmentVariable("VANTREL_TEST_INGEST"), QUrl::StrictMode), tls()};
    };
    return runApplication(argc, argv);
}
