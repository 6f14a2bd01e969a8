#pragma once

#include "diagnostics/DiagnosticLogWriter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

// The diagnostic timing log: every part of the system records named moments
// here. Each record becomes one row of allow-listed fields plus "event",
// "session_id", "timestamp" and "uptime_seconds": kept in memory, logged at
// info level and appended to the log file as one JSON line.
class Metrics {
public:
    struct RecentRows {
        QStringList lines;
        // False when the rows come from memory because the log could not be
        // read back whole.
        bool fromLog;
    };

    // The one recorder of the run, made on first use; its file is the one the
    // application chose, else defaultUrl().
    static Metrics& shared();

    // Chooses the shared recorder's file, and whether it may be written;
    // the application decides it before anything records. Throws LabError
    // once the shared recorder exists.
    static void setSharedUrl(const QString& url,
                             DiagnosticLogWriter::Access access = DiagnosticLogWriter::Access::files);

    // "metrics.jsonl" in the data folder.
    static QString defaultUrl();

    explicit Metrics(const QString& url, DiagnosticLogWriter::Access access = DiagnosticLogWriter::Access::files);

    // Adds one row; never fails towards the caller.
    void record(const QString& event, const QVariantMap& fields = {});

    // Milliseconds from start (a Clock::systemUptime() read earlier) until now.
    static double elapsedMilliseconds(double start);

    // The last 200 rows as JSON lines: those read back from the log when it
    // reads whole, else those kept in memory.
    QCoro::Task<RecentRows> recentRows();

    const QString& url() const { return m_url; }
    const QString& sessionID() const { return m_sessionID; }
    // This run's rows, oldest first.
    const QList<QVariantMap>& rows() const { return m_rows; }

private:
    const QString m_url;
    const QString m_sessionID;
    QList<QVariantMap> m_rows;
    DiagnosticLogWriter m_writer;
};
