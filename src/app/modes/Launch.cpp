#include "app/modes/Launch.h"

#include "app/AppDelegate.h"
#include "app/LaunchMode.h"
#include "app/MetricsOption.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "app/modes/LaunchModes.h"
#include "diagnostics/Metrics.h"
#include "document/LabError.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The normal start: a copy already running is brought forward instead.
void startApplication(const std::optional<StartProblem>& startProblem) {
    std::unique_ptr<SingleInstance> instance = SingleInstance::claim(SingleInstance::socketPath());
    if (!instance) {
        QCoreApplication::exit(0);
        return;
    }
    auto* delegate = new AppDelegate;
    delegate->reporting().outbox.make = [] { return std::make_unique<ReportOutbox>(); };
    // Its windows must go while the application object still exists; every
    // end of the run, a signal's too, passes here.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [delegate] {
        delegate->shutdown();
        delete delegate;
    });
    // An "activate" that came meanwhile waits in the socket until the event
    // loop runs.
    instance->onActivate = [delegate] { delegate->shell().reopen(); };
    instance.release()->setParent(delegate);
    new TerminationSignals([] { QCoreApplication::quit(); }, delegate, TerminationSignals::Ending::withinBound);
    delegate->shell().start();
    if (startProblem)
        delegate->errors().presentOperationError(LabError(startProblem->sentence), false, startProblem->stage);
}

} // namespace

void launch(const std::optional<StartProblem>& startProblem) {
    const QStringList arguments = QCoreApplication::arguments();
    if (const std::optional<QString> refusal = metricsRefusal(arguments)) {
        std::fputs(qPrintable(*refusal + u'\n'), stderr);
        QCoreApplication::exit(2);
        return;
    }
    if (const std::optional<QString> leftAlone = metricsFilesLeftAlone(arguments)) {
        std::fputs(qPrintable(*leftAlone + u'\n'), stderr);
        Metrics::setSharedUrl(metricsPathFrom(arguments), DiagnosticLogWriter::Access::none);
    } else {
        Metrics::setSharedUrl(metricsPathFrom(arguments));
    }
    try {
        if (const std::optional<LaunchMode> mode = launchModeFrom(arguments))
            runLaunchMode(*mode, arguments);
        else
            startApplication(startProblem);
    } catch (const LabError& error) {
        std::fputs(qPrintable(error.message() + u'\n'), stderr);
        QCoreApplication::exit(1);
    }
}
