#include "analytics/AnalyticsPrivacy.h"

#include "analytics/AnalyticsField.h"
#include "diagnostics/DiagnosticPrivacy.h"
#include "document/Graphemes.h"

namespace {

constexpr qsizetype longestText = 100;

} // namespace

namespace AnalyticsPrivacy {

const QStringList& contextKeys() {
    static const QStringList keys{
        QStringLiteral("schema_version"),   QStringLiteral("app_version"),
        QStringLiteral("app_build"),        QStringLiteral("app_namespace"),
        QStringLiteral("environment"),      QStringLiteral("build_type"),
        QStringLiteral("is_internal_user"), QStringLiteral("analytics_session_id"),
        QStringLiteral("launch_id"),        QStringLiteral("os_version"),
        QStringLiteral("architecture"),     QStringLiteral("analytics_first_seen_date"),
        QStringLiteral("$geoip_disable"),
    };
    return keys;
}

const QStringList& clientKeys() {
    static const QStringList keys{
        QStringLiteral("distinct_id"),  QStringLiteral("$lib"),
        QStringLiteral("$lib_version"), QStringLiteral("$process_person_profile"),
        QStringLiteral("$session_id"),  QStringLiteral("$window_id"),
        QStringLiteral("$device_id"),   QStringLiteral("$is_identified"),
        QStringLiteral("$insert_id"),
    };
    return keys;
}

const QSet<QString>& allowedKeys() {
    static const QSet<QString> keys = [] {
        QSet<QString> all(contextKeys().begin(), contextKeys().end());
        for (const QString& key : clientKeys())
            all.insert(key);
        for (const AnalyticsField field : AnalyticsField::allCases())
            all.insert(field.rawValue());
        return all;
    }();
    return keys;
}

QVariantMap sanitize(const QVariantMap& properties) {
    QVariantMap kept;
    for (auto entry = properties.begin(); entry != properties.end(); ++entry) {
        if (isAllowedValue(entry.key(), entry.value(), allowedKeys())) kept.insert(entry.key(), entry.value());
    }
    return kept;
}

bool isAllowedValue(const QString& key, const QVariant& value, const QSet<QString>& allowed) {
    if (!allowed.contains(key)) return false;
    if (DiagnosticPrivacy::isFiniteNumber(value)) return true;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return !text.contains(QLatin1Char('\n')) && !Graphemes::exceeds(text, longestText);
    }
    return false;
}

} // namespace AnalyticsPrivacy
