/*
 * Keeps a log of JSON lines in three size-bounded files and reads its newest rows back. Writing
 * expires old files, then rotates, then appends; reading walks the files from oldest to newest so
 * that rows come out in writing order, and filters each through DiagnosticPrivacy. A separate
 * check looks at the same paths without changing them. Nothing is remembered between calls: the
 * state of the files is looked up anew, and the caller supplies the time.
 */
#include "diagnostics/DiagnosticLogFiles.h"

#include "diagnostics/DiagnosticPrivacy.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qsizetype rowsReadBack = 200;

std::optional<QDateTime> parsedTimestamp(const QJsonValue& value) {
    // Whole seconds with "Z" or an offset, as an internet date-time has them.
    static const QRegularExpression shape(
        QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(?:Z|[+-]\\d\\d:\\d\\d)\\z"));
    // The shape is checked first because Qt::ISODate accepts more: a text without a zone, such as
    // "2024-05-01T10:00:00", would be read as local time.
    if (!value.isString() || !shape.match(value.toString()).hasMatch()) return std::nullopt;
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    // The shape checks digits, not ranges: month 13 matches it and is refused here.
    if (!time.isValid()) return std::nullopt;
    return time;
}

bool isTimingLogRow(const QByteArray& line) {
    // Malformed JSON gives an empty object, whose missing values are not strings, so the row is
    // refused.
    const QJsonObject row = QJsonDocument::fromJson(line).object();
    return row.value(QStringLiteral("event")).isString() && row.value(QStringLiteral("session_id")).isString() &&
           parsedTimestamp(row.value(QStringLiteral("timestamp")));
}

} // namespace

QStringList DiagnosticLogFiles::paths() const { return {url, url + QStringLiteral(".1"), url + QStringLiteral(".2")}; }

void DiagnosticLogFiles::append(const QByteArray& line, const QDateTime& now) const {
    PrivateFiles::makeFolders(QFileInfo(url).absolutePath());

    for (const QString& path : paths()) {
        const std::optional<PrivateFiles::Status> status = PrivateFiles::status(path);
        if (status && status->modified.msecsTo(now) > retention * 1000) PrivateFiles::remove(path);
    }

    const QStringList files = paths();
    // Looked up after the expiry loop, which may just have removed this file; its size then counts
    // as 0.
    const std::optional<PrivateFiles::Status> current = PrivateFiles::status(url);
    const qint64 size = current ? current->size : 0;
    if (size + line.size() > limit) {
        // The oldest goes first: the moves do not replace, so each target name must be vacant
        // before its predecessor takes it.
        if (PrivateFiles::status(files[2])) PrivateFiles::remove(files[2]);
        if (PrivateFiles::status(files[1])) PrivateFiles::moveWithoutReplacing(files[1], files[2]);
        if (current) {
            // A file over the budget (left by a larger budget) is not kept as a predecessor.
            if (size > limit) {
                PrivateFiles::remove(url);
            } else {
                PrivateFiles::moveWithoutReplacing(url, files[1]);
            }
        }
    }

    if (line.size() > limit) return;
    if (!PrivateFiles::status(url)) PrivateFiles::createFile(url, {});
    PrivateFiles::append(url, line);
}

QStringList DiagnosticLogFiles::readEvents(const QDateTime& now) const {
    QStringList events;
    QStringList oldestFirst = paths();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    for (const QString& path : oldestFirst) {
        if (!PrivateFiles::status(path)) continue;
        const PrivateFiles::Tail tail = PrivateFiles::readTail(path, limit);
        QList<QByteArray> pieces = tail.bytes.split('\n');
        pieces.removeAll(QByteArray());
        // Reading from the middle of a file may start inside a line.
        if (tail.offset > 0 && !pieces.isEmpty()) pieces.removeFirst();
        for (const QByteArray& piece : pieces) {
            const QJsonObject object = QJsonDocument::fromJson(piece).object();
            if (object.isEmpty()) continue;
            const std::optional<QDateTime> time = parsedTimestamp(object.value(QStringLiteral("timestamp")));
            // Rows are aged one by one because a file's modification time is that of its last
            // write, and older rows may precede it.
            if (!time || time->msecsTo(now) > retention * 1000) continue;
            const QVariantMap row = DiagnosticPrivacy::sanitize(object.toVariantMap());
            if (!row.contains(QStringLiteral("event"))) continue;
            if (const std::optional<QByteArray> json = DiagnosticPrivacy::compactJson(row))
                events.append(QString::fromUtf8(*json));
        }
    }
    // With 450 events this starts at 250; with 50 the start is held at 0 and all are returned.
    return events.mid(std::max<qsizetype>(0, events.size() - rowsReadBack));
}

std::optional<QString> DiagnosticLogFiles::foreignFile() const {
    for (const QString& path : paths()) {
        const std::optional<PrivateFiles::Status> status = PrivateFiles::status(path);
        if (!status) continue;
        if (!status->isRegularFile) return path;
        // An empty file is no foreign one: append creates the file empty before it writes.
        if (status->size == 0) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !isTimingLogRow(file.readLine(limit).trimmed())) return path;
    }
    return std::nullopt;
}
