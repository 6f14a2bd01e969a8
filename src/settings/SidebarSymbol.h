#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Our drawings of the Settings sidebar's symbols: "gearshape", "keyboard",
// "bubble.left" and "hand.raised".
namespace SidebarSymbol {

// The symbol at side × side points, in colour, with a second drawing for a
// selected row; an empty icon for a name we have no drawing for.
QIcon icon(const QString& name, int side, const QColor& colour, const QColor& selectedColour);

} // namespace SidebarSymbol
