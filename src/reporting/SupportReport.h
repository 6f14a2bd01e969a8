#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

// One problem report: what the machine and application looked like and the
// recent diagnostic timeline, frozen when the report is started, and the
// user's notes, the only part that changes afterwards. A plain value.
struct SupportReport {
    // The most characters the notes may hold; the report window and the
    // draft store enforce it, the record does not cut the notes.
    static constexpr qsizetype notesLimit = 8'000;
    static constexpr qsizetype eventsLimit = 200;
    // 2001-01-01 00:00:00 UTC in milliseconds since 1970: the origin of the
    // times in saved files.
    static constexpr qint64 fileTimeOrigin = 978'307'200'000;

    // How createdAt is written: a number of seconds since 2001-01-01
    // 00:00:00 UTC in saved files, ISO 8601 text on the wire.
    enum class DateForm { file, wire };

    qint64 schemaVersion = 1;
    QUuid id;
    QDateTime createdAt;
    QMap<QString, QString> environment;
    // Sanitised timing-log lines, oldest first.
    QStringList events;
    QString notes;

    SupportReport() = default;
    // A new report with a new identity and empty notes, keeping the last 200
    // of events.
    SupportReport(QMap<QString, QString> environment, const QStringList& events, QDateTime createdAt);

    bool operator==(const SupportReport&) const = default;

    // The text copied to the clipboard and sent as the body of an e-mail:
    // identity, time, notes, the environment and the last 12 events.
    QString summaryText() const;
    // The summary, then the schema and every event: the content of an
    // exported report and the description of a tracker issue.
    QString exportText() const;

    // Whether address is one plain e-mail address: nothing that could add a
    // recipient, a header or a line.
    static bool isValidEmailAddress(const QString& address);
    // A mailto link to address with the report's summary as body; nothing
    // when the address is not acceptable.
    std::optional<QUrl> mailtoURL(const QString& address) const;

    QJsonObject toJson(DateForm form) const;
    // The report of one JSON object: requires the six members with their
    // types and ignores any other; throws DecodingError.
    static SupportReport fromJson(QByteArrayView json, DateForm form);
};
