/*
 * Turns the application's state and what Qt knows of the machine into the labelled text values a
 * new report carries. Display sizes and scales are formatted first, then joined with the system
 * facts and the settings in one map. Nothing is kept between calls.
 */
#include "app/reporting/ReportEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>

#include <cmath>

namespace ReportEnvironment {

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString orUnknown(const QString& value) { return value.isEmpty() ? QStringLiteral("Unknown") : value; }

// At least one fractional digit: 2.0, 1.25.
QString scaleText(double scale) {
    QString text = QString::number(scale, 'g', 6);
    // A whole number gets its digit here: 2 is printed as "2" and becomes "2.0", while "1.25"
    // stays. Text with an exponent is left alone, since ".0" after it would not read as a number.
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

} // namespace

QString displaysText(const QList<Display>& displays) {
    QStringList texts;
    // Sizes lose their fraction rather than being rounded: a width of 1706.67 is written as 1706.
    for (const Display& display : displays)
        texts.append(QStringLiteral("%1×%2 pt @ %3×")
                         .arg(qint64(std::trunc(display.size.width())))
                         .arg(qint64(std::trunc(display.size.height())))
                         .arg(scaleText(display.scale)));
    return texts.join(QStringLiteral("; "));
}

QList<Display> currentDisplays() {
    QList<Display> displays;
    for (const QScreen* screen : QGuiApplication::screens())
        displays.append({screen->geometry().size().toSizeF(), screen->devicePixelRatio()});
    return displays;
}

QMap<QString, QString> snapshot(const State& state, const QList<Display>& displays) {
    const QString kernel = QSysInfo::kernelVersion();
    QString system = QSysInfo::prettyProductName();
    // Without a kernel version the whole bracket is left out, kernel type included.
    if (!kernel.isEmpty()) system += QStringLiteral(" (%1 %2)").arg(QSysInfo::kernelType(), kernel);
    // SupportReportWindow::gather later inserts "Diagnostic storage" into this map, so an entry
    // under that key here would be overwritten.
    return {
        {QStringLiteral("App"), orUnknown(state.version) + QStringLiteral(" (") + orUnknown(state.buildNumber) + u')'},
        {QStringLiteral("System"), system},
        {QStringLiteral("Architecture"),
         QStringLiteral("%1 (%2 process)").arg(QSysInfo::currentCpuArchitecture(), QSysInfo::buildCpuArchitecture())},
        {QStringLiteral("Displays"), displaysText(displays)},
        {QStringLiteral("Screen readable"), flag(state.screenReadable)},
        {QStringLiteral("Capture API"), state.captureApi},
        {QStringLiteral("Automatic copy"), flag(state.autoCopy)},
        {QStringLiteral("Open editor"), flag(state.autoOpen)},
        {QStringLiteral("Copy on Escape"), flag(state.copyOnEscape)},
        {QStringLiteral("Trim shadow"), flag(state.trimShadow)},
        {QStringLiteral("Capture busy"), flag(state.busy)},
        {QStringLiteral("Benchmark running"), flag(state.benchmarkRunning)},
    };
}

} // namespace ReportEnvironment
