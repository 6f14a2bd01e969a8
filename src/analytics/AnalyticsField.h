#pragma once

#include <QMap>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <optional>

// A property of a usage event. The raw value is the wire name; together with
// the context and client keys these are the only property names that leave
// the machine.
class AnalyticsField {
public:
    enum Case {
        operationID,
        documentID,
        reportID,
        mode,
        source,
        backend,
        duration,
        width,
        height,
        scale,
        displayCount,
        annotationCount,
        revision,
        isCropped,
        hasEdits,
        autoCopy,
        autoOpen,
        screenAccess,
        outcome,
        error,
        code,
        stage,
        bytes,
        tool,
        edit,
        preference,
        enabled,
        count,
        destination,
        targetVersion,
        zoom,
        synthetic,
        readyDuration,
        arrowCount,
        textCount,
        shapeCount,
        markupCount,
        counterCount,
        validationID,
        selectionDuration,
    };

    constexpr AnalyticsField(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<AnalyticsField, 40>& allCases();
    // Exact, case-sensitive match of a wire name, else nothing.
    static std::optional<AnalyticsField> fromRawValue(QStringView rawValue);

    QString rawValue() const;

private:
    Case m_value;
};

size_t qHash(AnalyticsField field, size_t seed = 0);

// The properties of one usage event: numbers, flags and short texts only.
using AnalyticsProperties = QMap<AnalyticsField, QVariant>;
