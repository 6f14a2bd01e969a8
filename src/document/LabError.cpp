/*
 * Holds an error's message as UTF-16 and UTF-8, and builds its failure-line form by escaping the
 * UTF-16 text one code unit at a time.
 */
#include "document/LabError.h"

// m_utf8 must convert the member, since the parameter is already moved from; this relies on
// m_message being declared first.
LabError::LabError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString LabError::textForm() const { return QStringLiteral("message(%1)").arg(quotedLiteral(m_message)); }

QString quotedLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\0':
            out += QStringLiteral("\\0");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 2, 16, QChar(u'0'));
            } else {
                out += c;
            }
        }
    }
    out += u'"';
    return out;
}
