/*
 * Chooses the timing log's path from the arguments and words the two messages about files that are
 * not timing logs. Both checks ask DiagnosticLogFiles for a foreign file, but at most one can
 * answer for the same arguments: metricsRefusal needs a "--metrics" value, and
 * metricsFilesLeftAlone needs there to be none.
 */
#include "app/MetricsOption.h"

#include "diagnostics/DiagnosticLogFiles.h"
#include "diagnostics/Metrics.h"
#include "platform/AppPaths.h"

#include <QDir>

namespace {

std::optional<QString> metricsArgument(const QStringList& arguments) {
    const qsizetype flag = arguments.indexOf(QStringLiteral("--metrics"));
    // With "--metrics" last of two arguments, its index is 1 and 1 + 1 reaches the size 2, so
    // there is no value to read.
    if (flag < 0 || flag + 1 >= arguments.size()) return std::nullopt;
    return arguments[flag + 1];
}

} // namespace

QString metricsPathFrom(const QStringList& arguments) {
    if (const std::optional<QString> path = metricsArgument(arguments)) return *path;
    // Reached only without a "--metrics" value, so a named file wins over the paste check's own.
    if (arguments.contains(QStringLiteral("--paste-back-check")))
        return AppPaths::temporaryLocation() + QStringLiteral("/Vantrel-paste-check-metrics.jsonl");
    return Metrics::defaultUrl();
}

std::optional<QString> metricsRefusal(const QStringList& arguments) {
    const std::optional<QString> path = metricsArgument(arguments);
    if (!path) return std::nullopt;
    const std::optional<QString> foreign = DiagnosticLogFiles{*path}.foreignFile();
    if (!foreign) return std::nullopt;
    return QStringLiteral("Vantrel: %1 exists and is not a timing log, so the timing log will not write, rotate or "
                          "remove it. Give --metrics a new file or an earlier timing log.")
        .arg(QDir::toNativeSeparators(*foreign));
}

std::optional<QString> metricsFilesLeftAlone(const QStringList& arguments) {
    if (metricsArgument(arguments)) return std::nullopt;
    // With the argument ruled out above, this path is the paste check's or the default.
    const std::optional<QString> foreign = DiagnosticLogFiles{metricsPathFrom(arguments)}.foreignFile();
    if (!foreign) return std::nullopt;
    return QStringLiteral("Vantrel: %1 exists and is not a timing log, so this run leaves it alone and keeps its "
                          "timing log in memory only. Move it away to have the timing log written again.")
        .arg(QDir::toNativeSeparators(*foreign));
}
