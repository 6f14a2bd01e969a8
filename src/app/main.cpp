#include "app/ApplicationIdentity.h"
#include "app/Launch.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, &application, &launch);
    return application.exec();
}
