#pragma once

#include "editor/Command.h"

#include <QString>

#include <functional>

struct EditorControls;
class EditorToolbar;
class EditorWindow;
class InspectorStack;
class QComboBox;
class QObject;
class QPushButton;
class QWidget;

// Frames the canvas: the toolbar across the top, the tool rail floating on
// the left, the inspector column (240 points and a separator) down the
// right, and the status line and zoom buttons along the bottom, with the
// copy-failure banner between canvas and bottom strip.
namespace EditorChrome {

struct Actions {
    // A push button that runs a command.
    std::function<QPushButton*(const QString& title, Command command)> makeButton;
    // A pop-up whose choice runs a command.
    std::function<QComboBox*(Command command, const QString& accessibleName)> makePopup;
    // Runs a command for a sender (a rail button).
    std::function<void(Command command, QObject* sender)> perform;
};

// Lays the content view out from the controls, which must all exist, puts
// the toolbar on the window and fills controls' toolButtons and inspectorRows.
void build(EditorWindow& window, QWidget* content, EditorControls& controls, EditorToolbar* toolbar,
           const Actions& actions);

// A row of the inspector: the title in the secondary text colour and the
// control, 204 points wide; appended to stack and returned.
QWidget* addInspectorRow(const QString& title, QWidget* control, InspectorStack& stack);

} // namespace EditorChrome
