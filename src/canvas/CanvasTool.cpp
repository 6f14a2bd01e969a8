/*
 * Maps tools to and from raw values, shape kinds and analytics names; two of the tables are
 * indexed by the enum value, so their order must follow the enum.
 */
#include "canvas/CanvasTool.h"

const std::array<CanvasTool, 12>& CanvasTool::allCases() {
    // Must keep the enum's order, since fromRawValue uses the raw value as index: 3 gives text.
    static const std::array<CanvasTool, 12> cases{select,  arrow,     crop,      text, highlight, freehand,
                                                  counter, spotlight, rectangle, oval, line,      sample};
    return cases;
}

std::optional<CanvasTool> CanvasTool::fromRawValue(int rawValue) {
    // The range check comes first because operator[] does not check its index.
    if (rawValue < 0 || rawValue >= int(allCases().size())) return std::nullopt;
    return allCases()[rawValue];
}

std::optional<ShapeAnnotation::Kind> CanvasTool::shapeKind() const {
    switch (m_value) {
    case spotlight:
        return ShapeAnnotation::Kind::spotlight;
    case rectangle:
        return ShapeAnnotation::Kind::rectangle;
    case oval:
        return ShapeAnnotation::Kind::oval;
    case line:
        return ShapeAnnotation::Kind::line;
    default:
        return std::nullopt;
    }
}

QString CanvasTool::analyticsName() const {
    // Also in enum order: sample, with value 11, gives "colour_sample".
    static const std::array<QString, 12> names{
        QStringLiteral("select"),  QStringLiteral("arrow"),     QStringLiteral("crop"),
        QStringLiteral("text"),    QStringLiteral("highlight"), QStringLiteral("freehand"),
        QStringLiteral("counter"), QStringLiteral("spotlight"), QStringLiteral("rectangle"),
        QStringLiteral("oval"),    QStringLiteral("line"),      QStringLiteral("colour_sample"),
    };
    return names[m_value];
}
