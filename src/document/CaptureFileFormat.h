/*
 * Wraps a plain enum in a small value class that converts to and from it implicitly, so a format
 * compares like an enum value yet carries its own names.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The file format of a saved capture.
class CaptureFileFormat {
public:
    // The values serve as table indexes, so they must run from 0 without gaps.
    enum Case { png, jpeg };

    constexpr CaptureFileFormat(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<CaptureFileFormat, 2>& allCases();
    static std::optional<CaptureFileFormat> fromRawValue(QStringView rawValue);

    QString rawValue() const;
    QString title() const { return rawValue().toUpper(); }
    QString fileExtension() const;

private:
    Case m_value;
};

size_t qHash(CaptureFileFormat format, size_t seed = 0);
