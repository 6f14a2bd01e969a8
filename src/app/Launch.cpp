#include "app/Launch.h"

#include "app/LaunchMode.h"
#include "selftest/SelfTests.h"

#include <QCoreApplication>

#include <cstdio>

void launch() {
    const std::optional<LaunchMode> mode = launchModeFrom(QCoreApplication::arguments());
    if (mode == LaunchMode::selfTest) {
        SelfTests::runSelfTest();
        return;
    }
    std::fputs("Vantrel: this build runs only the self-test so far: vantrel --self-test\n", stderr);
    QCoreApplication::exit(2);
}
