#include "app/editing/CommandControls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>

#include <utility>

namespace {

// Tells of each closing of a pop-up's list, which is a window of its own:
// its hiding is the one step every way of closing it shares.
class ListClosing final : public QObject {
public:
    ListClosing(QWidget& list, std::function<void()> closed) : QObject(&list), m_closed(std::move(closed)) {
        list.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Queued: the key that closed the list is still being delivered, and
        // a click outside it is replayed to what lies under it after this.
        if (event->type() == QEvent::Hide) QMetaObject::invokeMethod(this, m_closed, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_closed;
};

} // namespace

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

QComboBox* makePopup(CommandTable& commands, Command command, const QString& accessibleName,
                     std::function<void()> closed) {
    auto* box = new QComboBox;
    box->setObjectName(command.rawValue());
    command.mark(*box);
    box->setAccessibleName(accessibleName);
    QObject::connect(box, &QComboBox::activated, box, [&commands, command, box] { commands.perform(command, box); });
    new ListClosing(*box->view()->window(), std::move(closed));
    return box;
}

} // namespace CommandControls
