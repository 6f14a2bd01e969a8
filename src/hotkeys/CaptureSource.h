#pragma once

#include <QString>

// Where a capture command came from: a menu, a button or another command of
// the application, or a global hot key.
class CaptureSource {
public:
    enum Case { appCommand, globalShortcut };

    constexpr CaptureSource(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    // The name usage analytics records.
    QString rawValue() const {
        return m_value == globalShortcut ? QStringLiteral("global_shortcut") : QStringLiteral("app_command");
    }

private:
    Case m_value;
};
