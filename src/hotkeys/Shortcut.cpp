#include "hotkeys/Shortcut.h"

#include "hotkeys/KeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// Virtual key codes of Return, Tab, Delete, Escape and Forward Delete.
constexpr quint32 refusedKeys[] = {36, 48, 51, 53, 117};

// Each modifier mask and the Qt key-event flag of the same key; on X11 Qt
// reports Super as Meta.
constexpr std::pair<quint32, Qt::KeyboardModifier> eventFlags[] = {
    {Shortcut::command, Qt::MetaModifier},
    {Shortcut::shift, Qt::ShiftModifier},
    {Shortcut::option, Qt::AltModifier},
    {Shortcut::control, Qt::ControlModifier},
};

quint32 masksOf(Qt::KeyboardModifiers held) {
    quint32 masks = 0;
    for (const auto& [mask, flag] : eventFlags) {
        if (held & flag) masks |= mask;
    }
    return masks;
}

std::optional<quint32> readUnsigned(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < 0 || number > 4294967295.0) return std::nullopt;
    return quint32(number);
}

QByteArray jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

std::optional<Shortcut> Shortcut::fromKeyEvent(const QKeyEvent& event) {
    const quint32 held = masksOf(event.modifiers());
    if ((held & (command | control | option)) == 0) return std::nullopt;
    const QString text = KeyboardLayout::unmodifiedText(event.nativeScanCode());
    const std::optional<quint32> keyCode = KeyCodes::virtualKeyCode(event.nativeScanCode());
    // Print types nothing, yet is taken without a character, so that the
    // rules can say it is the desktop's screenshot key.
    if (text.isEmpty() && keyCode != KeyCodes::printKey) return std::nullopt;
    if (!keyCode || std::find(std::begin(refusedKeys), std::end(refusedKeys), *keyCode) != std::end(refusedKeys)) {
        return std::nullopt;
    }
    return Shortcut{*keyCode, held, text.toLower()};
}

std::optional<Shortcut> Shortcut::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto keyCode = readUnsigned(object, "keyCode");
    const auto modifiers = readUnsigned(object, "modifiers");
    const QJsonValue character = object.value(QLatin1String("character"));
    if (!keyCode || !modifiers || !character.isString()) return std::nullopt;
    return Shortcut{*keyCode, *modifiers, character.toString()};
}

QKeySequence Shortcut::keySequence() const {
    if (character.isEmpty() && keyCode == KeyCodes::printKey)
        return QKeySequence(QKeyCombination(eventModifierFlags(), Qt::Key_Print));
    if (character.isEmpty()) return {};
    // Qt's key of a character key is its upper-case code point, unless the
    // capital is more than one letter ("ß" is "SS", which is not its key).
    const QString upper = character.toUpper();
    const auto key = Qt::Key((upper.size() == 1 ? upper : character).at(0).unicode());
    return QKeySequence(QKeyCombination(eventModifierFlags(), key));
}

QString Shortcut::display() const { return keySequence().toString(QKeySequence::NativeText); }

Qt::KeyboardModifiers Shortcut::eventModifierFlags() const {
    Qt::KeyboardModifiers flags;
    for (const auto& [mask, flag] : eventFlags) {
        if (has(mask)) flags |= flag;
    }
    return flags;
}

QByteArray Shortcut::toJson() const {
    return "{\"keyCode\":" + QByteArray::number(keyCode) + ",\"modifiers\":" + QByteArray::number(modifiers) +
           ",\"character\":" + jsonString(character) + '}';
}

size_t qHash(const Shortcut& shortcut, size_t seed) {
    return qHashMulti(seed, shortcut.keyCode, shortcut.modifiers, shortcut.character);
}
