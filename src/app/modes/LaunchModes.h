#pragma once

#include "app/modes/LaunchMode.h"

#include <QStringList>

// Sets up the run of a command-line mode, which takes over the whole run: the
// check and verification runs end the process themselves, the previews stay
// up until the user quits.
void runLaunchMode(LaunchMode mode, const QStringList& arguments);
