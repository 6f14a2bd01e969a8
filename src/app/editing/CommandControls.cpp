#include "app/editing/CommandControls.h"

#include <QComboBox>
#include <QPushButton>

namespace CommandControls {

QPushButton* makeButton(CommandTable& commands, const QString& title, Command command) {
    auto* button = new QPushButton(title);
    button->setObjectName(command.rawValue());
    // A click leaves the keyboard where it was, on the canvas, so its tool
    // letters, Delete, nudges and Return go on working; Tab still reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    command.mark(*button);
    QObject::connect(button, &QPushButton::clicked, button,
                     [&commands, command, button] { commands.perform(command, button); });
    return button;
}

QComboBox* makePopup(CommandTable& commands, Command command, const QString& accessibleName) {
    auto* box = new QComboBox;
    box->setObjectName(command.rawValue());
    command.mark(*box);
    box->setAccessibleName(accessibleName);
    QObject::connect(box, &QComboBox::activated, box, [&commands, command, box] { commands.perform(command, box); });
    return box;
}

} // namespace CommandControls
