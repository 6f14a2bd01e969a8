/*
 * Writes an identity as upper-case text without braces and reads text back in either case once its
 * shape is checked.
 */
#include "reporting/UuidText.h"

namespace UuidText {

QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parse(QStringView text) {
    // Qt's parser also takes braced text, so the exact shape is settled before it is called.
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex) return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull()) return std::nullopt;
    return id;
}

} // namespace UuidText
