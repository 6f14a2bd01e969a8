#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The command-line tools the tests drive the display with (xdotool, xrandr,
// ...), run to their end within a bound: `xdotool windowactivate --sync`
// never returns when the window manager does not activate the window, and a
// hung tool must be a failure line naming it, not the test program's
// time-out.
namespace TestSupport {

// Runs program with arguments and waits for it to end, at most bound
// milliseconds. Succeeds when it exits with status 0; otherwise the failure
// names the command, and says how it ended and what it wrote on standard
// error. A program still running at the bound is killed.
::testing::AssertionResult runProgram(const QString& program, const QStringList& arguments, int bound = stateDeadline);

inline ::testing::AssertionResult xdotool(const QStringList& arguments) {
    return runProgram(QStringLiteral("xdotool"), arguments);
}

} // namespace TestSupport
