/*
 * Uses a format's enum value as the index into one table that holds its raw name and file
 * extension. The list of cases is built once, on first use, and reading a raw name back searches
 * that list.
 */
#include "document/CaptureFileFormat.h"
#include "document/RawValues.h"

#include <QHash>

namespace {

struct FormatEntry {
    const char16_t* rawValue;
    const char16_t* fileExtension;
};

// Rows must stand in the order of the Case enum.
constexpr std::array<FormatEntry, 2> formats{{
    {u"png", u"png"},
    {u"jpeg", u"jpg"},
}};

} // namespace

const std::array<CaptureFileFormat, 2>& CaptureFileFormat::allCases() {
    static const auto cases = casesInOrder<CaptureFileFormat, 2>();
    return cases;
}

std::optional<CaptureFileFormat> CaptureFileFormat::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString CaptureFileFormat::rawValue() const { return QString::fromUtf16(formats[m_value].rawValue); }

QString CaptureFileFormat::fileExtension() const { return QString::fromUtf16(formats[m_value].fileExtension); }

size_t qHash(CaptureFileFormat format, size_t seed) { return qHash(format.rawValue(), seed); }
