#include "app/ApplicationIdentity.h"
#include "app/DisplayCheck.h"
#include "app/Launch.h"
#include "app/LaunchMode.h"
#include "document/LabError.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<QString> reason = missingDisplay(arguments)) {
        // A check or verification run ends with its failure line, as any
        // failure of it does.
        const std::optional<LaunchMode> mode = launchModeFrom(arguments);
        const std::optional<QString> prefix = mode ? failurePrefix(*mode) : std::nullopt;
        const QString line = prefix ? *prefix + LabError(*reason).textForm() : *reason;
        std::fputs((line + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    QApplication application(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, &application, &launch);
    return application.exec();
}
