// An application that puts an image on the desktop clipboard and quits at
// once, for the clipboard manager test. Prints "owned" or "refused".
//
//   pasteboard_exit_program FILE

#include "platform/Pasteboard.h"

#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QFile file(application.arguments().value(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: pasteboard_exit_program FILE\n");
        return 2;
    }
    // A shown window: Qt then holds the time of the server events it handled,
    // as a running application does, rather than "current time".
    QWindow window;
    window.resize(40, 40);
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf(Pasteboard::general().writePNG(file.readAll()) ? "owned\n" : "refused\n");
    std::fflush(stdout);
    QTimer::singleShot(0, &application, &QGuiApplication::quit);
    return application.exec();
}
