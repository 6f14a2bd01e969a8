#pragma once

#include "app/CommandTable.h"

#include <QString>

class QComboBox;
class QPushButton;

// Controls that run a command through the command table, named after it so
// that check suites and tests find them.
namespace CommandControls {

// A push button that leaves the keyboard where it was.
QPushButton* makeButton(CommandTable& commands, const QString& title, Command command);
QComboBox* makePopup(CommandTable& commands, Command command, const QString& accessibleName);

} // namespace CommandControls
