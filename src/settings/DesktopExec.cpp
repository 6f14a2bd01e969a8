/*
 * Turns a program path into an Exec value and reads such a value back into arguments. Two layers
 * are nested: value quotes the argument first and escapes the result as a string, and arguments
 * undoes this in reverse, string escapes first, then quotes, and the doubled percent signs last.
 */
#include "settings/DesktopExec.h"

#include <algorithm>

namespace {

const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
const QString escapedInQuotes = QStringLiteral("\"`$\\");

QString quotedArgument(const QString& argument) {
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    // An empty argument needs quotes too, or nothing of it would remain in the value. Doubling the
    // percent signs does not affect the choice, as % is not reserved.
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                                               [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes) return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (escapedInQuotes.contains(c)) quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// Runs over text that is already quoted, so backslashes add up: one in a path becomes two inside
// the quotes and four in the value.
QString escapedString(const QString& text) {
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (c == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (c == u'\r') {
            escaped += QStringLiteral("\\r");
        } else if (c == u' ' && i == 0) {
            escaped += QStringLiteral("\\s");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<QString> unescapedString(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != u'\\') {
            text += value.at(i);
            continue;
        }
        // Steps on to the character after the backslash; a backslash at the very end has none, and
        // the value is refused.
        if (++i == value.size()) return std::nullopt;
        switch (value.at(i).unicode()) {
        case u's':
            text += u' ';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'\\':
            text += u'\\';
            break;
        default:
            // Not a string escape: left for the quoting rules to read.
            text += u'\\';
            text += value.at(i);
        }
    }
    return text;
}

} // namespace

namespace DesktopExec {

QString value(const QString& program) { return escapedString(quotedArgument(program)); }

std::optional<QStringList> arguments(const QString& value) {
    const std::optional<QString> text = unescapedString(value);
    if (!text) return std::nullopt;
    QStringList arguments;
    QString current;
    // Tells an empty argument from no argument: a pair of quotes with nothing between them gives
    // one empty string, while a run of spaces gives none.
    bool inArgument = false;
    for (qsizetype i = 0; i < text->size(); ++i) {
        const QChar c = text->at(i);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument) arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c != u'"') {
            current += c;
            continue;
        }
        // Reads up to the closing quote and leaves i on it, so the outer loop goes on behind it.
        // Text touching the quotes joins the same argument: a"b c"d reads as ab cd.
        for (++i;; ++i) {
            if (i >= text->size()) return std::nullopt;
            const QChar quoted = text->at(i);
            if (quoted == u'"') break;
            if (quoted == u'\\') {
                // Inside quotes a backslash may only stand before one of the four escaped
                // characters.
                if (i + 1 >= text->size() || !escapedInQuotes.contains(text->at(i + 1))) return std::nullopt;
                current += text->at(++i);
            } else {
                current += quoted;
            }
        }
    }
    // The last argument has no white space after it to end it in the loop.
    if (inArgument) arguments.append(current);
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

} // namespace DesktopExec
