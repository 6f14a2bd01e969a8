/*
 * Checks that the commands and the items that run them agree in both directions. AllWindows builds
 * the menus and the editor window without showing them, and its walk collects into a Walk where
 * each command was found. The tests then compare that record with the command registry, and the
 * last one checks the commands' names without any window.
 */
#include "DelegateFixture.h"

#include "editor/Command.h"
#include "editor/EditorToolbar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Every item of the application's windows that runs a command, and where
// it was found; items that run none are listed apart.
struct Walk {
    // One command may be run from several places, so each keeps a list, which failure messages
    // print.
    std::map<Command::Case, QStringList> reached;
    QStringList namesNone;

    // Files the item under exactly one of the two records, so an item without a command is
    // reported rather than lost.
    void item(const QObject& item, const QString& where) {
        if (const auto command = Command::of(item))
            reached[*command].append(where);
        else
            namesNone.append(where);
    }

    // A menu's items: each runs a command, or opens a submenu walked in turn.
    void menu(const QList<QAction*>& items, const QString& where) {
        // The path grows with each submenu, so a failure names the whole way to the item. An entry
        // that opens a submenu is not recorded itself; only its contents are.
        for (const QAction* entry : items) {
            if (entry->isSeparator()) continue;
            const QString place = where + QStringLiteral(" > ") + entry->text();
            if (QMenu* submenu = entry->menu())
                menu(submenu->actions(), place);
            else
                item(*entry, place);
        }
    }

    // The toolbar's items: each runs a command, or opens a menu.
    void toolbar(const EditorToolbar& bar) {
        for (const QString& identifier : EditorToolbar::itemIdentifiers()) {
            if (identifier.isEmpty()) continue;
            QAction* entry = bar.item(identifier);
            // An assertion leaves only this function: the rest of the toolbar goes unwalked, but
            // the walk carries on with the editor.
            ASSERT_TRUE(entry) << identifier.toStdString();
            const QString place = QStringLiteral("toolbar > ") + identifier;
            if (QMenu* submenu = entry->menu())
                menu(submenu->actions(), place);
            else
                item(*entry, place);
        }
    }

    // The controls of a window that run commands (buttons, pop-ups, the
    // tool rail), and the shortcuts it carries of its own.
    void window(const QWidget& window, const QString& where) {
        // Children that run no command, such as labels, are skipped here, because most objects in
        // a window are not controls. An action with a shortcut is recorded either way, so one
        // without a command does end up in namesNone.
        for (const QObject* child : window.findChildren<QObject*>())
            if (Command::of(*child)) item(*child, where + QStringLiteral(" > ") + child->objectName());
        for (const QWidget* widget : window.findChildren<QWidget*>())
            for (const QAction* shortcut : widget->actions())
                if (!shortcut->shortcut().isEmpty())
                    item(*shortcut, where + QStringLiteral(" shortcut ") + shortcut->text());
    }
};

struct AllWindows : DelegateFixture {
    AllWindows() {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
    }

    Walk walk() const {
        Walk walk;
        const ShellController& shell = delegate->shell();
        // Expectations are used because ASSERT_TRUE cannot return from a function that gives a
        // value. Each pointer is therefore tested again below, and a missing menu fails the test
        // without stopping the walk of the others.
        EXPECT_TRUE(shell.menuBar() && shell.statusMenu() && delegate->session().toolbar());
        if (shell.menuBar()) walk.menu(shell.menuBar()->actions(), QStringLiteral("main menu"));
        if (shell.statusMenu()) walk.menu(shell.statusMenu()->actions(), QStringLiteral("tray menu"));
        if (const EditorToolbar* toolbar = delegate->session().toolbar()) walk.toolbar(*toolbar);
        if (const QWidget* editor = delegate->session().editor()) walk.window(*editor, QStringLiteral("editor"));
        return walk;
    }
};

} // namespace

TEST(Commands, EveryItemOfEveryWindowRunsARegisteredCommand) {
    AllWindows run;
    const Walk walk = run.walk();
    EXPECT_TRUE(walk.namesNone.isEmpty()) << walk.namesNone.join(u'\n').toStdString();
    for (const auto& [command, places] : walk.reached)
        EXPECT_TRUE(run.delegate->commands.has(command))
            << Command(command).rawValue().toStdString() << " is run by " << places.join(u", ").toStdString()
            << " but nothing registers it";
}

// The reverse of the test above: it starts from the registry and looks for a place that runs each
// command.
TEST(Commands, EveryRegisteredCommandIsReachable) {
    AllWindows run;
    const Walk walk = run.walk();
    int registered = 0;
    for (const Command command : Command::allCases()) {
        if (!run.delegate->commands.has(command)) continue;
        ++registered;
        EXPECT_TRUE(walk.reached.contains(command))
            << command.rawValue().toStdString()
            << " is registered but no menu, toolbar item, control or shortcut runs it";
    }
    // The loop passes over commands that nothing registers, so this count is what makes a
    // forgotten registration fail.
    EXPECT_EQ(registered, int(Command::count));
}

TEST(Commands, EveryCommandHasItsOwnStableName) {
    std::set<QString> names;
    for (const Command command : Command::allCases()) {
        EXPECT_FALSE(command.rawValue().isEmpty());
        // The insertion reports false for a name already in the set, which catches two commands
        // sharing one.
        EXPECT_TRUE(names.insert(command.rawValue()).second) << command.rawValue().toStdString();
        EXPECT_EQ(Command::fromRawValue(command.rawValue()), command);
    }
    // These names are spelled out because the round trip above would still pass after a renaming.
    // The last check shows that lookup minds the case of letters.
    EXPECT_EQ(Command(Command::captureFull).rawValue(), u"captureFull");
    EXPECT_EQ(Command(Command::cancelClipboardRead).rawValue(), u"cancelClipboardRead");
    EXPECT_EQ(Command(Command::saveAs).rawValue(), u"saveAs");
    EXPECT_FALSE(Command::fromRawValue(u"CaptureFull"));
}
