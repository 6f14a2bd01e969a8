/*
 * Records named events as rows, keeps a bounded number in memory and queues each for the log file.
 * The shared recorder is built from a choice that is sealed on first use, so the file must be
 * chosen before then. Reading recent rows prefers the log and falls back on memory when the
 * snapshot is incomplete. The row list has no lock, so calls that touch it belong on one thread.
 */
#include "diagnostics/Metrics.h"

#include "base/FutureResult.h"
#include "diagnostics/DiagnosticPrivacy.h"
#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QUuid>

#include <optional>

namespace {

// Info messages show when the category is enabled, as a system log's info
// level does: QT_LOGGING_RULES="local.vantrel.mac.Performance.info=true".
Q_LOGGING_CATEGORY(performance, "local.vantrel.mac.Performance", QtWarningMsg)

constexpr qsizetype rowLimit = 2000;
// The 2001st row triggers a trim to 1501, so the list is shifted once in 500 records rather than
// at each one.
constexpr qsizetype rowsTrimmed = 500;
constexpr qsizetype recentRowCount = 200;

// The shared recorder's file as the application chose it, and whether the
// recorder has been made, after which the choice is fixed.
struct SharedChoice {
    std::optional<QString> url;
    DiagnosticLogWriter::Access access = DiagnosticLogWriter::Access::files;
    bool made = false;
};

SharedChoice& sharedChoice() {
    static SharedChoice choice;
    return choice;
}

const SharedChoice& takeSharedChoice() {
    SharedChoice& choice = sharedChoice();
    choice.made = true;
    return choice;
}

} // namespace

Metrics& Metrics::shared() {
    // Sealing the choice comes before reading it, so a later setSharedUrl cannot disagree with the
    // file in use.
    static const SharedChoice& choice = takeSharedChoice();
    static Metrics metrics(choice.url.value_or(defaultUrl()), choice.access);
    return metrics;
}

void Metrics::setSharedUrl(const QString& url, DiagnosticLogWriter::Access access) {
    SharedChoice& choice = sharedChoice();
    if (choice.made) {
        throw LabError(QStringLiteral("The timing log is already being written to %1.")
                           .arg(QDir::toNativeSeparators(shared().url())));
    }
    choice.url = url;
    choice.access = access;
}

QString Metrics::defaultUrl() { return AppPaths::dataLocation() + QStringLiteral("/metrics.jsonl"); }

Metrics::Metrics(const QString& url, DiagnosticLogWriter::Access access)
    : m_url(url), m_sessionID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), m_writer(url, access) {}

void Metrics::record(const QString& event, const QVariantMap& fields) {
    // Filtered before the recorder's own fields go in, so those replace any the caller passed
    // under the same keys.
    QVariantMap row = DiagnosticPrivacy::sanitize(fields);
    // The name should fit the identifier rule: both ways of reading rows back filter again and
    // skip a row whose event is refused.
    row.insert(QStringLiteral("event"), event);
    row.insert(QStringLiteral("session_id"), m_sessionID);
    // UTC in this format gives whole seconds and "Z", the shape readEvents requires.
    row.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    row.insert(QStringLiteral("uptime_seconds"), Clock::systemUptime());

    const bool full = m_rows.size() >= rowLimit;
    m_rows.append(row);
    if (full) m_rows.remove(0, rowsTrimmed);
    qCInfo(performance, "%s", qUtf8Printable(event));

    if (const std::optional<QByteArray> json = DiagnosticPrivacy::compactJson(row)) m_writer.write(*json + '\n');
}

double Metrics::elapsedMilliseconds(double start) { return (Clock::systemUptime() - start) * 1000; }

QCoro::Task<Metrics::RecentRows> Metrics::recentRows() {
    // The fallback is built before the wait, and no member is read after it, so rows recorded or
    // trimmed meanwhile do not change it.
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, m_rows.size() - recentRowCount); i < m_rows.size(); ++i) {
        if (const std::optional<QString> line = DiagnosticPrivacy::jsonLine(m_rows[i])) lines.append(*line);
    }
    const DiagnosticLogWriter::Snapshot snapshot = co_await futureResult(nullptr, m_writer.snapshot());
    if (snapshot.complete) co_return RecentRows{snapshot.events, true};
    co_return RecentRows{lines, false};
}
