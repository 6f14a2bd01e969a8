// Asks the desktop for two things over a session bus whose daemon never
// answers: to show a file, and to turn accessibility on. Prints how long each
// call held the main thread, in milliseconds ("reveal N", then
// "accessibility N"), and keeps running until killed.

#include "app/FileReveal.h"
#include "platform/AccessibilitySwitch.h"
#include "platform/AccessibilityThread.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QString file = application.arguments().value(1);
    QElapsedTimer clock;
    clock.start();
    FileReveal::reveal(file, [](const QString&) {});
    std::printf("reveal %lld\n", clock.restart());
    std::fflush(stdout);
    AccessibilitySwitch::turnOn(AccessibilityThread::shared(), AccessibilitySwitch::Use::pasting,
                                [](const QString&, bool) {});
    std::printf("accessibility %lld\n", clock.elapsed());
    std::fflush(stdout);
    return application.exec();
}
