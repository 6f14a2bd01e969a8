#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// The one gate for what a diagnostic row may hold: three closed, disjoint
// lists of keys, each with a rule for its values. Everything else is dropped.
namespace DiagnosticPrivacy {

// Values must be finite numbers (booleans count as numbers).
const QSet<QString>& numericKeys();
// Values must be texts of at most 128 characters from [A-Za-z0-9_.:+-].
const QSet<QString>& identifierKeys();
// Values must be texts of at most 80 characters from [A-Za-z0-9 .()+-].
const QSet<QString>& textKeys();

// Whether value is a number (a flag counts as one) that is neither infinite
// nor NaN; a text never is, even one that spells a number.
bool isFiniteNumber(const QVariant& value);

// A copy holding only the entries whose key is on a list and whose value
// passes that list's rule; accepted values are copied unchanged.
QVariantMap sanitize(const QVariantMap& fields);

// The row as one compact JSON object with its keys in ascending order and no
// line break; nothing when it cannot be written as JSON.
std::optional<QByteArray> compactJson(const QVariantMap& row);

// compactJson(sanitize(fields)) as text; nothing when the sanitised map has
// no "event" or cannot be written.
std::optional<QString> jsonLine(const QVariantMap& fields);

} // namespace DiagnosticPrivacy
