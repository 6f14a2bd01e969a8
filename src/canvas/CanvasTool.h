#pragma once

#include "document/ShapeAnnotation.h"

#include <QString>

#include <array>
#include <optional>

// The canvas's twelve tools. Their raw values are stable: the editor uses them
// as the tool picker's segment index and the tool buttons' tags.
class CanvasTool {
public:
    enum Case { select, arrow, crop, text, highlight, freehand, counter, spotlight, rectangle, oval, line, sample };

    constexpr CanvasTool(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<CanvasTool, 12>& allCases();
    // Nothing for a value outside 0 to 11.
    static std::optional<CanvasTool> fromRawValue(int rawValue);

    constexpr int rawValue() const { return m_value; }
    // The shape kind the tool draws; nothing for a tool that draws no shape.
    std::optional<ShapeAnnotation::Kind> shapeKind() const;
    // The "tool_name" usage analytics records when the tool is chosen.
    QString analyticsName() const;

private:
    Case m_value;
};
