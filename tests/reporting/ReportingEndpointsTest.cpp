#include "reporting/ReportingEndpoints.h"
#include "reporting/HttpTransport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

bool tlsLibraryLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("libqopensslbackend") || mapped.contains("libssl.so");
}

} // namespace

// A launch reads the build's endpoints and makes its clients' transports;
// neither loads the TLS library, which only a request needs.
TEST(ReportingEndpoints, LoadNoTlsLibraryBeforeARequest) {
    if (tlsLibraryLoaded()) GTEST_SKIP() << "an earlier test of this process loaded it";
    const ReportingEndpoints endpoints = ReportingEndpoints::fromBuild();
    EXPECT_FALSE(endpoints.tls.has_value());
    const HttpTransport transport = makeDefaultTransport(endpoints.tls);
    EXPECT_TRUE(bool(transport));
    EXPECT_FALSE(tlsLibraryLoaded());
}
