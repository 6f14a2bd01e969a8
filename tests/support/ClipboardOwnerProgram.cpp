// Another application owning the clipboard with data of several types at
// once, which xclip cannot offer. Prints "ready" once it owns the clipboard
// and stays until standard input closes.
//
//   clipboard_owner_program MIME-TYPE=FILE...

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    auto* offered = new QMimeData;
    for (const QString& argument : application.arguments().mid(1)) {
        const qsizetype split = argument.indexOf(u'=');
        QFile file(argument.mid(split + 1));
        if (split < 1 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "usage: clipboard_owner_program MIME-TYPE=FILE...\n");
            return 2;
        }
        offered->setData(argument.left(split), file.readAll());
    }
    QGuiApplication::clipboard()->setMimeData(offered);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QGuiApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
