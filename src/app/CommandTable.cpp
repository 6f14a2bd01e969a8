/*
 * Keeps one handler slot per command and treats an empty std::function as a command nobody set.
 */
#include "app/CommandTable.h"

void CommandTable::set(Command command, Handler handler) { m_handlers[command] = std::move(handler); }

void CommandTable::perform(Command command, QObject* sender) {
    if (const Handler& handler = m_handlers[command]) handler(sender);
}

bool CommandTable::has(Command command) const { return bool(m_handlers[command]); }
