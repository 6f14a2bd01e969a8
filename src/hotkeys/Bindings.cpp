/*
 * Writes shortcut bindings as a JSON object keyed by action number and reads them back.
 */
#include "hotkeys/Bindings.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray encodeBindings(const Bindings& bindings) {
    QByteArray json = "{";
    for (const auto& [action, shortcut] : bindings) {
        // A length of 1 is the opening brace alone, so the first member gets no comma.
        if (json.size() > 1) json += ',';
        json += '"' + QByteArray::number(action.rawValue()) + "\":" + shortcut.toJson();
    }
    return json + '}';
}

std::optional<Bindings> decodeBindings(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // Checks members with unknown numbers too, so one bad value rejects the whole table. The
    // dereference below relies on this pass.
    for (const QJsonValue member : object) {
        if (!Shortcut::fromJson(member)) return std::nullopt;
    }
    Bindings bindings;
    for (const CaptureAction action : CaptureAction::allCases()) {
        const QJsonValue member = object.value(QString::number(action.rawValue()));
        if (!member.isUndefined()) bindings.emplace(action, *Shortcut::fromJson(member));
    }
    return bindings;
}
