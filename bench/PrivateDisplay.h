#pragma once

#include <QProcess>
#include <QtGlobal>

// A private 3840 x 2160 Xvfb for a benchmark, made the process's DISPLAY;
// stopped when the returned process goes.
inline QProcess* startPrivateDisplay() {
    auto* server = new QProcess;
    server->start("Xvfb", {"-displayfd", "1", "-screen", "0", "3840x2160x24", "-nolisten", "tcp", "+extension", "RANDR",
                           "+extension", "COMPOSITE", "+extension", "MIT-SHM", "+extension", "X-Resource"});
    if (!server->waitForReadyRead(30000)) qFatal("benchmark: Xvfb did not start");
    qputenv("DISPLAY", ":" + server->readLine().trimmed());
    return server;
}
