/*
 * Starts the run the command line asks for. It must be called from inside the running event loop,
 * since QCoreApplication::exit does nothing before that. Refused arguments end the run first; then
 * the timing log's path is set, ahead of the self-test, the self-capture check or the AppDelegate.
 */
#include "app/Launch.h"

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/ApplicationChecks.h"
#include "app/LaunchMode.h"
#include "app/MetricsOption.h"
#include "capture/Metrics.h"
#include "document/LabError.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"
#include "selftest/SelfTests.h"

#include <QCoreApplication>

#include <cstdio>

void launch() {
    const QStringList arguments = QCoreApplication::arguments();
    if (const std::optional<QString> refusal = metricsRefusal(arguments)) {
        std::fputs(qPrintable(*refusal + u'\n'), stderr);
        // exit only asks the loop to end and comes back here, so the return is what keeps the rest
        // from running.
        QCoreApplication::exit(2);
        return;
    }
    Metrics::setSharedUrl(metricsPathFrom(arguments));
    // An empty mode equals neither value compared below, so a run without a mode flag reaches the
    // delegate.
    const std::optional<LaunchMode> mode = launchModeFrom(arguments);
    if (mode == LaunchMode::selfTest) {
        // The checks' delegates never capture and register no hot key.
        SelfTests::runSelfTest(SelfTests::applicationPlan([](std::shared_ptr<DefaultsStore> defaults) {
            return std::make_unique<AppDelegate>(AppDelegate::Services{
                std::make_unique<EmptyDesktop>(), std::move(defaults), false, &Analytics::shared()});
        }));
        return;
    }
    if (mode == LaunchMode::selfCaptureVerify) {
        SelfTests::runSelfCaptureVerify();
        return;
    }
    AppDelegate* delegate = nullptr;
    try {
        // If the constructor throws, new frees the memory and nothing is left to delete.
        delegate = new AppDelegate;
    } catch (const LabError& error) {
        std::fputs(qPrintable(error.message() + u'\n'), stderr);
        QCoreApplication::exit(1);
        return;
    }
    // Its windows must go while the application object still exists.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [delegate] { delete delegate; });
    delegate->start();
}
