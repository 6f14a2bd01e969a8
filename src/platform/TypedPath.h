#pragma once

#include <QString>

// What a name typed into Qt's file panel names, made whole without looking
// at any folder: "~" for the home folder, and a relative name within the
// folder the panel shows.
namespace TypedPath {

// The path typed names, shown being the panel's folder; empty when nothing
// was typed.
QString resolve(const QString& typed, const QString& shown);

} // namespace TypedPath
