#include "app/Launch.h"

#include "app/LaunchMode.h"
#include "app/MetricsOption.h"
#include "capture/Metrics.h"
#include "selftest/SelfTests.h"

#include <QCoreApplication>

#include <cstdio>

void launch() {
    const QStringList arguments = QCoreApplication::arguments();
    if (const std::optional<QString> refusal = metricsRefusal(arguments)) {
        std::fputs(qPrintable(*refusal + u'\n'), stderr);
        QCoreApplication::exit(2);
        return;
    }
    Metrics::setSharedUrl(metricsPathFrom(arguments));
    const std::optional<LaunchMode> mode = launchModeFrom(arguments);
    if (mode == LaunchMode::selfTest) {
        SelfTests::runSelfTest();
        return;
    }
    std::fputs("Vantrel: this build runs only the self-test so far: vantrel --self-test\n", stderr);
    QCoreApplication::exit(2);
}
