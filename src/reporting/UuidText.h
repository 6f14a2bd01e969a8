#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Identities as text: the canonical 36-character form, five groups of 8, 4,
// 4, 4 and 12 hexadecimal digits joined by hyphens.
namespace UuidText {

// Upper case, as file names and the wire carry it.
QString upper(const QUuid& id);

// The identity of canonical text in either case; nothing for any other text
// (braces, missing hyphens, other lengths, the nil identity included).
std::optional<QUuid> parse(QStringView text);

} // namespace UuidText
