#pragma once

#include <QString>

#include <optional>

// Runs once the event loop has started: hands the run to a command-line mode,
// or starts the application normally. startProblem, a sentence about the
// start itself (the session bus did not answer), is shown by the normal
// start as it ends.
void launch(const std::optional<QString>& startProblem);
