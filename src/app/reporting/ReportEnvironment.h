#pragma once

#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>

// What a new problem report freezes of this computer and the application at
// the moment it is begun. Nothing personal: no user name, path, window title
// or image.
namespace ReportEnvironment {

// What the application knows of itself at that moment.
struct State {
    QString version;
    QString buildNumber;
    // The capture method's shown name ("X11 SHM", "X11 Composite").
    QString captureApi;
    bool autoCopy = false;
    bool autoOpen = false;
    bool copyOnEscape = false;
    bool trimShadow = false;
    bool busy = false;
    bool benchmarkRunning = false;
    // Whether one pixel of every display could be read.
    bool screenReadable = false;
};

struct Display {
    QSizeF size;
    double scale = 1;
};

// "1512×982 pt @ 2.0×" per display, joined by "; "; empty without one.
QString displaysText(const QList<Display>& displays);
// The displays Qt knows, in its screen order.
QList<Display> currentDisplays();

// The twelve entries of a new report, in their order: "App", "System",
// "Architecture", "Displays", "Screen readable", "Capture API",
// "Automatic copy", "Open editor", "Copy on Escape", "Trim shadow",
// "Capture busy", "Benchmark running".
QMap<QString, QString> snapshot(const State& state, const QList<Display>& displays = currentDisplays());

} // namespace ReportEnvironment
