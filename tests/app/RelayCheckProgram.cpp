#include "app/RunApplication.h"
#include "app/modes/LaunchModes.h"

#include <QSslCertificate>

// The application whose "--reporting-verify" run talks to a local relay: its
// address in VANTREL_TEST_RELAY, the authority that signed its certificate
// in VANTREL_TEST_AUTHORITY. Only this test program reads them; the
// application itself sends only to the relay it was built with.
int main(int argc, char** argv) {
    reportingVerificationEndpoints = [] {
        ReportingEndpoints endpoints;
        endpoints.relay = QUrl(qEnvironmentVariable("VANTREL_TEST_RELAY"), QUrl::StrictMode);
        endpoints.trackerWebHost = QStringLiteral("issues.vantrel.test");
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("VANTREL_TEST_AUTHORITY")));
        endpoints.tls = tls;
        return endpoints;
    };
    return runApplication(argc, argv);
}
