/*
 * Reduces a map of named values to allow-listed entries and writes the result as compact JSON. The
 * key's list selects the rule for its value, and a key on no list is refused. Turning fields into
 * a line chains the filter, a check that "event" survived and the JSON step. The lists and
 * patterns are built on first use and stay constant, so the recording code and the log's queue
 * thread can both read them.
 */
#include "diagnostics/DiagnosticPrivacy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// The whole text must match: \z, not $, which would also accept a final
// line break.
bool isText(const QVariant& value, const QRegularExpression& pattern, qsizetype limit) {
    // The type must be exactly a string: a number or byte array that could be converted to one is
    // refused.
    if (value.typeId() != QMetaType::QString) return false;
    const QString text = value.toString();
    // Length is tested first, so an overlong text never reaches the pattern. An empty text fails,
    // as both patterns need at least one character.
    return text.size() <= limit && pattern.match(text).hasMatch();
}

bool accepted(const QString& key, const QVariant& value) {
    static const QRegularExpression identifier(QStringLiteral("\\A[A-Za-z0-9_.:+-]+\\z"));
    static const QRegularExpression text(QStringLiteral("\\A[A-Za-z0-9 .()+-]+\\z"));
    // No key is on two lists, so the order of these tests does not matter. A value "a_b" passes
    // for "stage" but not for "mode", whose pattern has no underscore.
    if (DiagnosticPrivacy::numericKeys().contains(key)) return DiagnosticPrivacy::isFiniteNumber(value);
    if (DiagnosticPrivacy::identifierKeys().contains(key)) return isText(value, identifier, 128);
    if (DiagnosticPrivacy::textKeys().contains(key)) return isText(value, text, 80);
    return false;
}

} // namespace

namespace DiagnosticPrivacy {

const QSet<QString>& numericKeys() {
    static const QSet<QString> keys{
        QStringLiteral("uptime_seconds"),
        QStringLiteral("id"),
        QStringLiteral("display_count"),
        QStringLiteral("capture_ms"),
        QStringLiteral("request_to_pixels_ms"),
        QStringLiteral("width"),
        QStringLiteral("height"),
        QStringLiteral("ms_since_request"),
        QStringLiteral("png_bytes"),
        QStringLiteral("code"),
        QStringLiteral("index"),
        QStringLiteral("count"),
        QStringLiteral("cancelled"),
        QStringLiteral("checks"),
        QStringLiteral("zoom"),
        QStringLiteral("source_scale"),
        QStringLiteral("ms"),
        QStringLiteral("error"),
        QStringLiteral("visible"),
        QStringLiteral("panel_width"),
        QStringLiteral("panel_height"),
    };
    return keys;
}

const QSet<QString>& identifierKeys() {
    static const QSet<QString> keys{
        QStringLiteral("event"),      QStringLiteral("timestamp"), QStringLiteral("session_id"),
        QStringLiteral("capture_id"), QStringLiteral("run_id"),    QStringLiteral("domain"),
        QStringLiteral("stage"),
    };
    return keys;
}

const QSet<QString>& textKeys() {
    static const QSet<QString> keys{QStringLiteral("build"), QStringLiteral("backend"), QStringLiteral("mode")};
    return keys;
}

bool isFiniteNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Integers and flags cannot hold infinity or NaN, so their type alone decides.
        return true;
    case QMetaType::Float:
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

QVariantMap sanitize(const QVariantMap& fields) {
    QVariantMap kept;
    for (auto entry = fields.cbegin(); entry != fields.cend(); ++entry) {
        if (accepted(entry.key(), entry.value())) kept.insert(entry.key(), entry.value());
    }
    return kept;
}

std::optional<QByteArray> compactJson(const QVariantMap& row) {
    // QJsonObject keeps its keys sorted.
    const QJsonObject object = QJsonObject::fromVariantMap(row);
    // A differing size means that entries were lost in the conversion; a partial row is not passed
    // on.
    if (object.size() != row.size()) return std::nullopt;
    // Compact form puts no line break in the row, which the log relies on when it splits its files
    // at line feeds.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QString> jsonLine(const QVariantMap& fields) {
    const QVariantMap row = sanitize(fields);
    // Tested after the filter, so an event with a refused value, such as one containing a space,
    // counts as missing.
    if (!row.contains(QStringLiteral("event"))) return std::nullopt;
    const std::optional<QByteArray> json = compactJson(row);
    if (!json) return std::nullopt;
    return QString::fromUtf8(*json);
}

} // namespace DiagnosticPrivacy
