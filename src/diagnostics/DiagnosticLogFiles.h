#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The timing log on disk: the current file and its two predecessors, named by
// appending ".1" (older) and ".2" (oldest) to the current file's name; each
// within a byte budget, nothing kept beyond the retention period. File-system
// failures throw std::system_error.
struct DiagnosticLogFiles {
    // Path of the current log file.
    QString url;
    // Byte budget of one file, and the most bytes read from one file.
    qint64 limit = 524'288;
    // Seconds after which files and rows are dropped.
    double retention = 604'800;

    // The current file and its predecessors, newest first.
    QStringList paths() const;

    // Appends one line (ending in its line feed): makes the folder, drops
    // files older than the retention, rotates when the line would take the
    // current file past the budget, then appends, unless the line alone is
    // over the budget.
    void append(const QByteArray& line, const QDateTime& now) const;

    // The newest 200 rows still within the retention, oldest first, each
    // passed through the privacy gate again and written as compact JSON.
    QStringList readEvents(const QDateTime& now) const;

    // The first of the log's paths that holds something this log did not
    // write (not a regular file, or a first line that is no timing-log row),
    // which the log must therefore never rotate, remove or chmod.
    std::optional<QString> foreignFile() const;
};
