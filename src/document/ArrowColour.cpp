/*
 * Gives each annotation colour its name and sRGB values, and converts it for the surface being
 * painted. The enum value is the index into one table, from which names and colours are both read.
 */
#include "document/ArrowColour.h"
#include "document/RawValues.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QHash>
#include <QImage>
#include <QPainter>

namespace {

struct Entry {
    const char16_t* rawValue;
    float red, green, blue;
};

// Must stay in the order of ArrowColour::Case: red is 0 and white is 7.
constexpr std::array<Entry, 8> entries{{
    {u"Red", 0.95f, 0.22f, 0.18f},
    {u"Orange", 1.0f, 0.5f, 0.0f},
    {u"Yellow", 1.0f, 0.85f, 0.0f},
    {u"Green", 0.1f, 0.65f, 0.3f},
    {u"Blue", 0.05f, 0.4f, 0.95f},
    {u"Purple", 0.6f, 0.2f, 0.85f},
    {u"Black", 0.0f, 0.0f, 0.0f},
    {u"White", 1.0f, 1.0f, 1.0f},
}};

} // namespace

const std::array<ArrowColour, 8>& ArrowColour::allCases() {
    static const auto cases = casesInOrder<ArrowColour, 8>();
    return cases;
}

std::optional<ArrowColour> ArrowColour::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString ArrowColour::rawValue() const { return QString::fromUtf16(entries[m_value].rawValue); }

QColor ArrowColour::color() const {
    const Entry& entry = entries[m_value];
    return QColor::fromRgbF(entry.red, entry.green, entry.blue, 1.0f);
}

QColor ArrowColour::ink(const QPainter& painter) const {
    const auto* image = dynamic_cast<const QImage*>(painter.device());
    // A device that is not an image gets the plain sRGB colour.
    if (!image) return color();
    const QColorSpace target = image->colorSpace();
    // An image without a valid colour space is treated as sRGB.
    if (!target.isValid() || target == QColorSpace(QColorSpace::SRgb)) return color();
    return QColorSpace(QColorSpace::SRgb).transformationToColorSpace(target).map(color());
}

size_t qHash(ArrowColour colour, size_t seed) { return qHash(colour.rawValue(), seed); }
