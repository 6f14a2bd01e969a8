/*
 * Builds the errors that pair a fixed sentence with a category, and turns categories into names.
 * Several sentences share one category, so a caller that needs to tell those failures apart has
 * only the message to go by. Two tables indexed by the category's enum value supply the raw names
 * and the case names.
 */
#include "document/CategorizedOperationError.h"

#include "document/LabError.h"
#include "document/RawValues.h"

#include <QHash>

#include <array>

namespace {

// Both tables follow the order of the Case enum, so a new category needs an entry at the same
// place in each, and a larger count in fromRawValue.
constexpr std::array<const char16_t*, 4> rawValues{u"clipboard_changed", u"clipboard_write", u"window_unavailable",
                                                   u"display_changed"};
constexpr std::array<const char16_t*, 4> caseNames{u"clipboardChanged", u"clipboardWrite", u"windowUnavailable",
                                                   u"displayChanged"};

} // namespace

std::optional<CategorizedOperationError::Category>
CategorizedOperationError::Category::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(casesInOrder<Category, 4>(), rawValue);
}

QString CategorizedOperationError::Category::rawValue() const { return QString::fromUtf16(rawValues[m_value]); }

// The UTF-8 copy is a member because what() returns a pointer into it, which has to last as long
// as the error. It is made from m_message, since the parameter has been moved from by then.
CategorizedOperationError::CategorizedOperationError(Category category, QString message)
    : m_category(category), m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

CategorizedOperationError CategorizedOperationError::clipboardChangedWhileSampling() {
    return {
        Category::clipboardChanged,
        QStringLiteral("The clipboard changed while sampling. Your newer clipboard content was kept; click the pixel "
                       "again to copy its colour.")};
}

CategorizedOperationError CategorizedOperationError::colourRefused() {
    return {Category::clipboardWrite, QStringLiteral("The clipboard refused the colour. Try sampling again.")};
}

CategorizedOperationError CategorizedOperationError::textRefused() {
    return {Category::clipboardWrite, QStringLiteral("The clipboard refused the text.")};
}

CategorizedOperationError CategorizedOperationError::imageRefused() {
    return {
        Category::clipboardWrite,
        QStringLiteral("The image was captured, but the clipboard refused it. Open the editor and try Copy again.")};
}

CategorizedOperationError CategorizedOperationError::noUsableApplication() {
    return {Category::windowUnavailable,
            QStringLiteral("Bring the window you want to capture to the front, then use the active-window shortcut.")};
}

CategorizedOperationError CategorizedOperationError::noUsableWindow() {
    return {Category::windowUnavailable,
            QStringLiteral(
                "The frontmost app has no capturable window. Bring a normal window to the front and try again.")};
}

// Both values go into one arg call, which fills the places in a single pass; with two chained
// calls, a "%2" inside the first value would be replaced as well.
QString CategorizedOperationError::textForm() const {
    return QStringLiteral("CategorizedOperationError(category: %1, message: %2)")
        .arg(QString::fromUtf16(caseNames[m_category]), quotedLiteral(m_message));
}

size_t qHash(CategorizedOperationError::Category category, size_t seed) { return qHash(category.rawValue(), seed); }
