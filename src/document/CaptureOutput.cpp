/*
 * Turns an output into its raw name or its title by using the enum value as a table index, and
 * finds an output again by searching the cases for a raw name.
 */
#include "document/CaptureOutput.h"
#include "document/RawValues.h"

#include <QHash>

namespace {

struct OutputEntry {
    const char16_t* rawValue;
    const char16_t* title;
};

// Rows follow the order of the Case enum; moving one alone would give outputs each other's names.
constexpr std::array<OutputEntry, 4> outputs{{
    {u"clipboard", u"Copy to clipboard"},
    {u"folder", u"Save to folder"},
    {u"both", u"Copy and save"},
    {u"editor", u"Keep in Vantrel"},
}};

} // namespace

const std::array<CaptureOutput, 4>& CaptureOutput::allCases() {
    static const auto cases = casesInOrder<CaptureOutput, 4>();
    return cases;
}

std::optional<CaptureOutput> CaptureOutput::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString CaptureOutput::rawValue() const { return QString::fromUtf16(outputs[m_value].rawValue); }

QString CaptureOutput::title() const { return QString::fromUtf16(outputs[m_value].title); }

size_t qHash(CaptureOutput output, size_t seed) { return qHash(output.rawValue(), seed); }
