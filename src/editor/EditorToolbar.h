#pragma once

#include "editor/Command.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

#include <functional>
#include <map>
#include <optional>

class QMenu;

// The editor window's toolbar "Vantrel.Editor": the capture menu, Open
// Image, Undo and Redo, Report a Problem, Copy Image (prominent) and Save
// Image, icon only, in a fixed order the user cannot change.
class EditorToolbar : public QToolBar {
public:
    // The items' identifiers in their order; "" is a flexible space.
    static const QStringList& itemIdentifiers();

    // captureMenu: the commands of the capture item. perform: runs the
    // command of an item.
    EditorToolbar(QMenu* captureMenu, std::function<void(Command command)> perform, QWidget* parent = nullptr);

    // The item of an identifier; nothing for a space or an unknown one.
    QAction* item(const QString& identifier) const;
    QMenu* captureMenu() const { return m_captureMenu; }

    // Asked of every item by validateVisibleItems: whether it is enabled.
    std::function<bool(const QString& identifier)> validate;
    void validateVisibleItems();

protected:
    // The symbols take the ink of the palette in use: drawn again when it changes.
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        QAction* action;
        QString symbol;
        bool prominent;
    };

    QAction* addItem(const QString& identifier, const QString& label, const QString& symbol,
                     std::optional<Command> command, bool prominent);
    void drawSymbol(const Item& item);

    std::function<void(Command command)> m_perform;
    QPointer<QMenu> m_captureMenu;
    std::map<QString, Item> m_items;
};
