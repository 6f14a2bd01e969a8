#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What "--help" and "--version" print on standard output before the program
// exits with status 0: the modes and options as the README lists them, or
// this build's version. They are read before anything else (the home
// folder, the display, the modes), so they answer without a display; with
// both, the help. Nothing when neither is among the arguments.
std::optional<QString> commandLineAnswer(const QStringList& arguments);
