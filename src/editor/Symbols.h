#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// Our symbol set: small single-colour vector images kept in the resources
// under the names the interface asks for ("crop", "viewfinder", "MenuBarIcon").
// Every symbol is drawn in the ink it is given, as a template image takes the
// colour of whatever shows it.
namespace Symbols {

bool exists(const QString& name);
// The symbol at size (device-independent pixels) and scale, drawn in ink;
// a null image for a name that is not in the set.
QImage image(const QString& name, QSize size, const QColor& ink, double scale = 1);
// Pixmaps at 1× and 2× of size, in ink and, shown disabled, in disabledInk;
// an empty icon for a name not in the set.
QIcon icon(const QString& name, QSize size, const QColor& ink, const QColor& disabledInk);

} // namespace Symbols
