#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The Exec value of a desktop entry, as the Desktop Entry rules write it:
// an argument with a reserved character is quoted (with ", `, $ and \
// escaped inside the quotes), a literal % is written %%, and the value as a
// whole is escaped as a string value (\\, \n, \t, \r, a leading \s).
namespace DesktopExec {

// The value that runs program with no arguments.
QString value(const QString& program);
// The arguments a value runs; nothing for a value the rules cannot read (an
// open quote, a lone escape). Field codes other than %% are kept as written.
std::optional<QStringList> arguments(const QString& value);

} // namespace DesktopExec
