#pragma once

#include "editor/Command.h"

#include <array>
#include <functional>

class QObject;

// What each command runs. The root makes it first; the parts that own
// commands set theirs (the root, the editor's commands and transfers), and
// menu items, toolbar items, controls, hot keys, launch modes and the check
// suites run them through perform. A launch mode's own items (the previews'
// and the rehearsal's) run their steps directly instead. Main thread only.
class CommandTable {
public:
    using Handler = std::function<void(QObject* sender)>;

    // From now on command runs handler, in place of any before.
    void set(Command command, Handler handler);
    // Runs command for sender; a command nobody set does nothing.
    void perform(Command command, QObject* sender = nullptr);
    // Whether some part set command.
    bool has(Command command) const;

private:
    std::array<Handler, Command::count> m_handlers;
};
