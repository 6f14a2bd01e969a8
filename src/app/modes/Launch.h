#pragma once

// Runs once the event loop has started: hands the run to a command-line mode,
// or starts the application normally.
void launch();
