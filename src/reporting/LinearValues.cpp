/*
 * Turns teams and receipts into JSON objects and back, and decides whether a receipt's address may
 * be opened. Both fromJson methods share two helpers that throw DecodingError on a value of the
 * wrong type, so a caller gets a complete value or an exception.
 */
#include "reporting/LinearReceipt.h"
#include "reporting/LinearTeam.h"

#include "reporting/DecodingError.h"

namespace {

QString text(const QJsonObject& object, QLatin1StringView name) {
    // A missing name gives an undefined value, which is no string either, so it fails like a wrong
    // type. An empty string passes.
    const QJsonValue value = object.value(name);
    if (!value.isString()) throw DecodingError();
    return value.toString();
}

QJsonObject object(const QJsonValue& value) {
    if (!value.isObject()) throw DecodingError();
    return value.toObject();
}

} // namespace

QJsonObject LinearTeam::toJson() const {
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("key"), key}};
}

LinearTeam LinearTeam::fromJson(const QJsonValue& value) {
    const QJsonObject members = object(value);
    return {text(members, QLatin1StringView("id")), text(members, QLatin1StringView("name")),
            text(members, QLatin1StringView("key"))};
}

QJsonObject LinearReceipt::toJson() const {
    return {{QStringLiteral("id"), id}, {QStringLiteral("identifier"), identifier}, {QStringLiteral("url"), url}};
}

LinearReceipt LinearReceipt::fromJson(const QJsonValue& value) {
    const QJsonObject members = object(value);
    return {text(members, QLatin1StringView("id")), text(members, QLatin1StringView("identifier")),
            text(members, QLatin1StringView("url"))};
}

std::optional<QUrl> LinearReceipt::link(const QString& webHost) const {
    // QUrl keeps the host in lower case, hence the lowering of webHost. Its port is -1 only when
    // the address gives no port number, so even ":443" is refused.
    const QUrl parsed(url, QUrl::StrictMode);
    if (webHost.isEmpty() || !parsed.isValid() || parsed.scheme() != QLatin1String("https") ||
        parsed.host() != webHost.toLower() || parsed.port() != -1 || !parsed.userName().isEmpty() ||
        !parsed.password().isEmpty())
        return std::nullopt;
    return parsed;
}
