#pragma once

#include "app/CommandTable.h"

#include <QString>

#include <functional>

class QComboBox;
class QPushButton;

// Controls that run a command through the command table, named after it so
// that check suites and tests find them.
namespace CommandControls {

// A push button that leaves the keyboard where it was.
QPushButton* makeButton(CommandTable& commands, const QString& title, Command command);
// A pop-up whose choice runs command. closed runs each time its list closes,
// however it closes (a choice, Escape, a click outside), once the key or
// click that closed it has been handled.
QComboBox* makePopup(CommandTable& commands, Command command, const QString& accessibleName,
                     std::function<void()> closed);

} // namespace CommandControls
