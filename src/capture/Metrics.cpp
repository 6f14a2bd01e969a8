/*
 * Records timing events as rows, each kept in memory and sent as a line of JSON to the log writer.
 * record sanitizes the caller's fields, adds the event's name, the session and the times, and
 * trims the memory list when it is full. recentRows prefers the writer's snapshot and falls back
 * on the rows in memory when that is incomplete. The command line decides where the shared
 * instance writes.
 */
#include "capture/Metrics.h"

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "reporting/diagnostics/DiagnosticPrivacy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QUuid>

#include <QCoro/QCoroFuture>

namespace {

// Info messages show when the category is enabled, as a system log's info
// level does: QT_LOGGING_RULES="local.vantrel.mac.Performance.info=true".
Q_LOGGING_CATEGORY(performance, "local.vantrel.mac.Performance", QtWarningMsg)

constexpr qsizetype rowLimit = 2000;
// Trimming a block spares moving the list on each record: row 2001 brings it down to 1501, and the
// next trim comes 500 records later.
constexpr qsizetype rowsTrimmed = 500;
constexpr qsizetype recentRowCount = 200;

// A flag that is the last argument has no value and counts as absent.
std::optional<QString> metricsArgument(const QStringList& arguments) {
    const qsizetype flag = arguments.indexOf(QStringLiteral("--metrics"));
    if (flag < 0 || flag + 1 >= arguments.size()) return std::nullopt;
    return arguments[flag + 1];
}

} // namespace

Metrics& Metrics::shared() {
    // Built on the first call, so the QCoreApplication must exist by then for its arguments to be
    // read.
    static Metrics metrics(pathFromArguments(QCoreApplication::arguments()));
    return metrics;
}

QString Metrics::pathFromArguments(const QStringList& arguments) {
    if (const std::optional<QString> path = metricsArgument(arguments)) return *path;
    if (arguments.contains(QStringLiteral("--paste-back-check")))
        return AppPaths::temporaryLocation() + QStringLiteral("/Vantrel-paste-check-metrics.jsonl");
    return AppPaths::dataLocation() + QStringLiteral("/metrics.jsonl");
}

std::optional<QString> Metrics::refusal(const QStringList& arguments) {
    const std::optional<QString> path = metricsArgument(arguments);
    if (!path) return std::nullopt;
    // Only a path given with --metrics is checked; the built-in locations never lead to a refusal.
    const std::optional<QString> foreign = DiagnosticLogFiles{*path}.foreignFile();
    if (!foreign) return std::nullopt;
    return QStringLiteral("Vantrel: %1 exists and is not a timing log, so the timing log will not write, rotate or "
                          "remove it. Give --metrics a new file or an earlier timing log.")
        .arg(QDir::toNativeSeparators(*foreign));
}

Metrics::Metrics(const QString& url)
    : m_url(url), m_sessionID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), m_writer(url) {}

void Metrics::record(const QString& event, const QVariantMap& fields) {
    // The fields inserted below come after the caller's, so they replace any of the same name.
    QVariantMap row = DiagnosticPrivacy::sanitize(fields);
    row.insert(QStringLiteral("event"), event);
    row.insert(QStringLiteral("session_id"), m_sessionID);
    row.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    row.insert(QStringLiteral("uptime_seconds"), Clock::systemUptime());

    const bool full = m_rows.size() >= rowLimit;
    m_rows.append(row);
    if (full) m_rows.remove(0, rowsTrimmed);
    qCInfo(performance, "%s", qUtf8Printable(event));

    // A row that cannot be turned into JSON stays in memory but does not reach the file.
    if (const std::optional<QByteArray> json = DiagnosticPrivacy::compactJson(row)) m_writer.write(*json + '\n');
}

// start must be an earlier Clock::systemUptime() in seconds: from 12.5 to 12.75 is 250 ms.
double Metrics::elapsedMilliseconds(double start) { return (Clock::systemUptime() - start) * 1000; }

QCoro::Task<Metrics::RecentRows> Metrics::recentRows() {
    // Collected before the wait below, so the fallback holds at most the last 200 rows as they
    // stood at the call, whatever is recorded meanwhile.
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, m_rows.size() - recentRowCount); i < m_rows.size(); ++i) {
        if (const std::optional<QString> line = DiagnosticPrivacy::jsonLine(m_rows[i])) lines.append(*line);
    }
    const DiagnosticLogWriter::Snapshot snapshot = co_await m_writer.snapshot();
    if (snapshot.complete) co_return RecentRows{snapshot.events, true};
    co_return RecentRows{lines, false};
}
