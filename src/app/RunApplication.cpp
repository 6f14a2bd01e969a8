#include "app/RunApplication.h"

#include "app/ApplicationIdentity.h"
#include "app/DisplayCheck.h"
#include "app/LaunchMode.h"
#include "app/modes/CommandLineHelp.h"
#include "app/modes/Launch.h"
#include "document/LabError.h"
#include "platform/AccessibilityBus.h"
#include "platform/AppPaths.h"
#include "platform/SessionBus.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <malloc.h>

namespace {

// Qt's accessibility bridge opens the session bus, and then the
// accessibility bus, as the application object is made, on this thread:
// both are settled before that. The session bus's silence says the most.
std::optional<StartProblem> settleBuses() {
    const std::optional<QString> session = SessionBus::settle();
    const std::optional<QString> accessibility = AccessibilityBus::settle();
    if (session) return StartProblem{*session, QStringLiteral("session_bus")};
    if (accessibility) return StartProblem{*accessibility, QStringLiteral("accessibility_bus")};
    return std::nullopt;
}

} // namespace

int runApplication(int argc, char** argv) {
    // Blocks of a megabyte or more (images, PNG data, encoder output) go back
    // to the system when freed. glibc otherwise raises this threshold to the
    // largest block freed so far, and each thread's allocator then kept the
    // memory of freed screenshots: a few megabytes more after every capture.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<QString> answer = commandLineAnswer(arguments)) {
        std::fputs(answer->toUtf8().constData(), stdout);
        return 0;
    }
    // Without a home folder, nothing of ours has a place; the display is
    // not even asked.
    std::optional<QString> reason = AppPaths::missingHome();
    if (!reason) reason = missingDisplay(arguments);
    if (reason) {
        // A check or verification run ends with its failure line, as any
        // failure of it does.
        const std::optional<LaunchMode> mode = launchModeFrom(arguments);
        const std::optional<QString> prefix = mode ? failurePrefix(*mode) : std::nullopt;
        const QString line = prefix ? *prefix + LabError(*reason).textForm() : *reason;
        std::fputs((line + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    const std::optional<StartProblem> startProblem = settleBuses();
    QApplication application(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, &application, [startProblem] { launch(startProblem); });
    return application.exec();
}
