#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QKeySequence>
#include <QString>
#include <Qt>

#include <optional>

class QKeyEvent;

// One key combination: a virtual key code (a key position), a set of modifier
// masks and the lower-case character the key types, kept for display and for
// the reserved-key rules.
struct Shortcut {
    // Modifier masks; other bits are carried along and ignored.
    static constexpr quint32 command = 0x100;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 control = 0x1000;

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString character;

    // The combination of a key press, or nothing when it holds none of
    // Command, Control and Option, types no character (Print excepted), or
    // is Return, Tab, Delete, Escape or Forward Delete.
    static std::optional<Shortcut> fromKeyEvent(const QKeyEvent& event);
    // Reads the JSON object form; nothing when a member is missing or mistyped.
    static std::optional<Shortcut> fromJson(const QJsonValue& json);

    // The key sequence a menu item shows and answers to: the modifiers
    // (Command is Meta) and the character's key, or Print; empty without a
    // character on any other key.
    QKeySequence keySequence() const;
    // The key sequence as Qt's menus show it, so Settings and the menus
    // write a shortcut alike: "Ctrl+Shift+5".
    QString display() const;
    // The same modifiers as a Qt key event holds them (Command is Meta).
    Qt::KeyboardModifiers eventModifierFlags() const;
    // Compact JSON with its members in the order keyCode, modifiers, character.
    QByteArray toJson() const;

    bool has(quint32 mask) const { return (modifiers & mask) != 0; }
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

size_t qHash(const Shortcut& shortcut, size_t seed = 0);
