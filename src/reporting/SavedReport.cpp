#include "reporting/SavedReport.h"

#include "reporting/DecodingError.h"

namespace {

// The member, or nothing when it is missing or null.
std::optional<QJsonValue> optionalMember(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value;
}

std::optional<QString> optionalText(const QJsonObject& object, QLatin1StringView name) {
    const std::optional<QJsonValue> value = optionalMember(object, name);
    if (!value) return std::nullopt;
    if (!value->isString()) throw DecodingError();
    return value->toString();
}

} // namespace

QString SavedReport::statusText() const {
    if (receipt) return QStringLiteral("Sent \u00B7 ") + receipt->identifier;
    if (hasDestination()) return QStringLiteral("Pending");
    return QStringLiteral("Draft");
}

QJsonObject SavedReport::toJson() const {
    QJsonObject object{{QStringLiteral("report"), report.toJson(SupportReport::DateForm::file)}};
    if (team) object.insert(QStringLiteral("team"), team->toJson());
    if (serviceEndpoint) object.insert(QStringLiteral("serviceEndpoint"), *serviceEndpoint);
    if (receipt) object.insert(QStringLiteral("receipt"), receipt->toJson());
    if (lastError) object.insert(QStringLiteral("lastError"), *lastError);
    return object;
}

SavedReport SavedReport::fromJson(const QJsonValue& value) {
    if (!value.isObject()) throw DecodingError();
    const QJsonObject object = value.toObject();
    SavedReport record;
    record.report = SupportReport::fromJson(object.value(QLatin1StringView("report")), SupportReport::DateForm::file);
    if (const std::optional<QJsonValue> team = optionalMember(object, QLatin1StringView("team")))
        record.team = LinearTeam::fromJson(*team);
    record.serviceEndpoint = optionalText(object, QLatin1StringView("serviceEndpoint"));
    if (const std::optional<QJsonValue> receipt = optionalMember(object, QLatin1StringView("receipt")))
        record.receipt = LinearReceipt::fromJson(*receipt);
    record.lastError = optionalText(object, QLatin1StringView("lastError"));
    return record;
}
