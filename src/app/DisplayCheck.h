#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Qt ends the process with an abort when its platform plugin cannot start,
// so whether the X display can be reached is asked before the application
// object is made.
//
// The reason the application cannot start, when the Qt platform it would use
// (from "-platform", else QT_QPA_PLATFORM, else X11) is X11 only and its
// display (from "-display", else DISPLAY) cannot be reached; nothing when it
// can, or when another platform was asked for.
std::optional<QString> missingDisplay(const QStringList& arguments);
