#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Whether the application's windows follow the desktop's look or stay light
// or dark.
class AppAppearance {
public:
    enum Case { system, light, dark };

    constexpr AppAppearance(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<AppAppearance, 3>& allCases();
    static std::optional<AppAppearance> fromRawValue(QStringView rawValue);

    QString rawValue() const;
    QString title() const;

    // Gives the whole application its light or dark palette: for system the
    // one the desktop's colour scheme asks for, now and whenever it changes
    // (DesktopSettings). Every window follows at once. Main thread.
    static void apply(AppAppearance mode);

private:
    Case m_value;
};

size_t qHash(AppAppearance appearance, size_t seed = 0);
