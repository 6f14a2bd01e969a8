#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Times in reports and on the wire: UTC to whole seconds with the letter Z,
// "2024-05-01T09:30:00Z", and nothing else: no fraction, no offset, no other
// separator. Qt's own ISO date reading accepts all of those, so the form is
// written and read here.
namespace Iso8601 {

QString format(const QDateTime& time);

// The time of text in exactly that form, with a real calendar date and a
// time of day within 00:00:00 to 23:59:59; nothing otherwise.
std::optional<QDateTime> parse(QStringView text);

} // namespace Iso8601
