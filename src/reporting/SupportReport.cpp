/*
 * Holds a report's content and renders it for each use: a short summary, a full export, a mail
 * link and JSON. The export and the mail body both start from summaryText, so a change to its
 * wording reaches both. JSON has two date forms, and reading must use the form that writing used.
 */
#include "reporting/SupportReport.h"

#include "reporting/Iso8601.h"
#include "reporting/RecordDecoding.h"
#include "reporting/UuidText.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype summaryEvents = 12;
constexpr qsizetype longestAddress = 254;

QString lastEvents(const QStringList& events, qsizetype count) {
    // Clamping at 0 keeps a short list whole: with a count of 12, 200 events start at index 188,
    // and 5 events at 0.
    return events.mid(std::max<qsizetype>(0, events.size() - count)).join(u'\n');
}

// Code-point order: UTF-16 order differs from it above U+D7FF.
bool codePointLess(const QString& a, const QString& b) {
    // U+1F600 begins with the unit D83D in UTF-16 and would sort before U+FF5E; as whole code
    // points it sorts after.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QString percentEncoded(const QString& text) {
    // Everything but A-Z, a-z, 0-9 and "-._~", as UTF-8 bytes in upper-case hexadecimal.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

} // namespace

// Only the newest events are kept: of 250, the first 50 are dropped. In the initialisers, events
// means the parameter, not the member.
SupportReport::SupportReport(QMap<QString, QString> environment, const QStringList& events, QDateTime createdAt)
    : id(QUuid::createUuid()), createdAt(std::move(createdAt)), environment(std::move(environment)),
      events(events.mid(std::max<qsizetype>(0, events.size() - eventsLimit))) {}

QString SupportReport::summaryText() const {
    QStringList keys = environment.keys();
    // The map hands out its keys in QString's UTF-16 order, so they are sorted again.
    std::sort(keys.begin(), keys.end(), codePointLess);
    QStringList diagnostics;
    diagnostics.reserve(keys.size());
    for (const QString& key : keys)
        diagnostics.append(key + QStringLiteral(": ") + environment.value(key));
    return QStringLiteral("Vantrel problem report\nReport: ") + UuidText::upper(id) + QStringLiteral("\nCaptured: ") +
           Iso8601::format(createdAt) + QStringLiteral("\n\nNotes / expected behaviour / steps to reproduce:\n") +
           (notes.isEmpty() ? QStringLiteral("No notes added.") : notes) + QStringLiteral("\n\nDiagnostics:\n") +
           diagnostics.join(u'\n') +
           QStringLiteral("\n\nRecent events (last 12; full timeline is available with Export Report):\n") +
           lastEvents(events, summaryEvents);
}

QString SupportReport::exportText() const {
    // The last events appear twice in an export, in the summary and in the full timeline.
    return summaryText() + QStringLiteral("\n\nReport schema: ") + QString::number(schemaVersion) +
           QStringLiteral("\nFull frozen timeline (up to 200 events):\n") + events.join(u'\n') + u'\n';
}

bool SupportReport::isValidEmailAddress(const QString& address) {
    // \z, not $: "$" would also match before a final line break.
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A[A-Za-z0-9.!#$%&'*+/=_`{|}~^-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?\.[A-Za-z]{2,63}\z)"));
    // The length is tested first, so an overlong text never reaches the pattern.
    return address.size() <= longestAddress && pattern.match(address).hasMatch();
}

std::optional<QUrl> SupportReport::mailtoURL(const QString& address) const {
    if (!isValidEmailAddress(address)) return std::nullopt;
    const QString subject = QStringLiteral("Vantrel problem report \u2014 ") + UuidText::upper(id).left(8);
    // Each part is encoded on its own, so that an "&" or "#" in the notes stays text ("a&b"
    // becomes "a%26b") and cannot end the body early.
    const QUrl url(QStringLiteral("mailto:") + percentEncoded(address) + QStringLiteral("?subject=") +
                       percentEncoded(subject) + QStringLiteral("&body=") + percentEncoded(summaryText()),
                   QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

QJsonObject SupportReport::toJson(DateForm form) const {
    QJsonObject environmentObject;
    for (auto entry = environment.cbegin(); entry != environment.cend(); ++entry)
        environmentObject.insert(entry.key(), entry.value());
    // The file form is a number of seconds from fileTimeOrigin. Converting to double before
    // dividing keeps the milliseconds: 1,500 ms after the origin gives 1.5. A time before it gives
    // a negative number.
    const QJsonValue created = form == DateForm::wire
                                   ? QJsonValue(Iso8601::format(createdAt))
                                   : QJsonValue(double(createdAt.toMSecsSinceEpoch() - fileTimeOrigin) / 1000);
    return QJsonObject{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("id"), UuidText::upper(id)},
        {QStringLiteral("createdAt"), created},
        {QStringLiteral("environment"), environmentObject},
        {QStringLiteral("events"), QJsonArray::fromStringList(events)},
        {QStringLiteral("notes"), notes},
    };
}

SupportReport SupportReport::fromJson(QByteArrayView json, DateForm form) {
    return RecordDecoding::Reader().report(json, form);
}
