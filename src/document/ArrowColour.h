#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

class QPainter;

// The eight annotation colours shared by every annotation kind.
class ArrowColour {
public:
    enum Case { red, orange, yellow, green, blue, purple, black, white };

    constexpr ArrowColour(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<ArrowColour, 8>& allCases();
    static std::optional<ArrowColour> fromRawValue(QStringView rawValue);

    QString rawValue() const;
    // The colour in sRGB, alpha 1.
    QColor color() const;
    // The colour as ink for the painter's device: converted into the device
    // image's colour space when that is not sRGB, so it shows the same colour.
    QColor ink(const QPainter& painter) const;

private:
    Case m_value;
};

size_t qHash(ArrowColour colour, size_t seed = 0);
