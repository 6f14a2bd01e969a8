#pragma once

#include <QString>

#include <optional>

// A sentence about the start itself (a bus did not answer), and the stage
// the error is recorded under.
struct StartProblem {
    QString sentence;
    QString stage;
};

// Runs once the event loop has started: hands the run to a command-line mode,
// or starts the application normally. startProblem is shown by the normal
// start as it ends.
void launch(const std::optional<StartProblem>& startProblem);
