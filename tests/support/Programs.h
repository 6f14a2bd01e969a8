#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/types.h>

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

// Waits at most bound milliseconds for a child this process forked to end,
// and puts its wait status into status. A child still running at the bound
// is killed, and the failure says so; it is not waited for then, since a
// child stuck in the kernel (on a hung file system) outlives even SIGKILL.
::testing::AssertionResult awaitChild(pid_t child, int& status, int bound = stateDeadline);

inline ::testing::AssertionResult xdotool(const QStringList& arguments) {
    return runProgram(QStringLiteral("xdotool"), arguments);
}

} // namespace TestSupport
