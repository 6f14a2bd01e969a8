/*
 * Builds the main menu and the tray menu from items that each carry a command, and keeps both in
 * step with the settings. Every item comes from menuItem, which sends its trigger to
 * hooks.perform. buildMenus makes the capture items first, because the File menu and the tray menu
 * list the same QAction objects; it then fills the menus, hands the menu bar to the editor window
 * and builds the tray icon last. After that, refreshing shortcuts or showing Smart Capture changes
 * a shared item once and shows in each place that lists it.
 */
#include "app/shell/ShellController.h"

#include "capture/CaptureEngine.h"
#include "hotkeys/HotkeyManager.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"

#include "editor/EditorToolbar.h"
#include "editor/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <algorithm>

namespace {

constexpr QSize statusIconSize{18, 18};

// The tray icon at rest, drawn in the tray's text colour now, as a template
// image takes the colour of the bar that shows it.
QImage brandImage() {
    // The ink becomes part of the drawn picture, so a later palette change does not reach it;
    // eventFilter calls this function again for that.
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    // Falls back to the "viewfinder" symbol when there is no "MenuBarIcon".
    return Symbols::exists(QStringLiteral("MenuBarIcon"))
               ? Symbols::image(QStringLiteral("MenuBarIcon"), statusIconSize, ink, 2)
               : Symbols::image(QStringLiteral("viewfinder"), statusIconSize, ink, 2);
}

// The shortcut-bearing items: each capture action's title and menu action.
struct CaptureItem {
    CaptureAction action;
    const char* title;
    Command command;
};

// No keys stand here: these items start without a shortcut and get theirs from the user's bindings
// in refreshShortcutMenus. A row added here is made by buildMenus but shows in a menu only once
// the action is also in the lists that fill the File menu and the tray menu.
const std::array<CaptureItem, 5> captureItems{{
    {CaptureAction::full, "Capture Full Screen", Command::captureFull},
    {CaptureAction::area, "Capture Area", Command::captureArea},
    {CaptureAction::window, "Capture Active Window", Command::captureWindow},
    {CaptureAction::smart, "Smart Capture… (Experimental)", Command::captureSmart},
    {CaptureAction::editor, "Show Editor", Command::showEditor},
}};

// Makes the menus' items through ShellController::menuItem.
struct MenuItemMaker {
    // A reference to the shell being built; the maker is a local of buildMenus and does not
    // outlive that call.
    ShellController& shell;

    // Default arguments are not taken over from menuItem, so they are repeated here and have to be
    // kept the same as in the class declaration.
    QAction* operator()(const QString& title, Command command, const QString& key = {},
                        Qt::KeyboardModifiers modifiers = Qt::ControlModifier) const {
        return shell.menuItem(title, command, key, modifiers);
    }
};

// The Edit menu; gives its Crop Selection, which the canvas takes too.
QAction* fillEditMenu(QMenu& edit, const MenuItemMaker& item) {
    const auto shifted = Qt::ControlModifier | Qt::ShiftModifier;
    edit.addAction(item(QStringLiteral("Cut"), Command::cutText, QStringLiteral("x")));
    edit.addAction(item(QStringLiteral("Select All"), Command::selectAllText, QStringLiteral("a")));
    edit.addAction(item(QStringLiteral("Undo"), Command::undoEdit, QStringLiteral("z")));
    // Same letter as Undo, told apart by the modifiers: Ctrl+Z undoes, Ctrl+Shift+Z redoes.
    edit.addAction(item(QStringLiteral("Redo"), Command::redoEdit, QStringLiteral("z"), shifted));
    edit.addAction(item(QStringLiteral("Delete Annotation"), Command::deleteArrow));
    edit.addAction(item(QStringLiteral("Reset Crop"), Command::resetCrop));
    edit.addAction(item(QStringLiteral("Copy Image"), Command::copyImage, QStringLiteral("c")));
    edit.addAction(item(QStringLiteral("Paste Image"), Command::pasteImage, QStringLiteral("v")));
    QAction* crop = item(QStringLiteral("Crop Selection"), Command::crop, QStringLiteral("\r"), Qt::NoModifier);
    // Return crops only when aimed at the canvas: one that confirms a
    // pop-up's choice, or reaches a button or a text input, is theirs.
    crop->setShortcutContext(Qt::WidgetShortcut);
    edit.addAction(crop);
    // A widget shortcut answers only in a widget that holds the action and has the focus, so
    // listing it in the menu is not enough. buildMenus passes the returned item to setCanvasCrop
    // for that reason.
    return crop;
}

void fillViewMenu(QMenu& view, const MenuItemMaker& item) {
    view.addAction(item(QStringLiteral("Zoom to Fit"), Command::fit, QStringLiteral("0")));
    view.addAction(item(QStringLiteral("Zoom Selection"), Command::zoomSelection, QStringLiteral("2")));
    view.addAction(item(QStringLiteral("Actual Pixels"), Command::actualSize, QStringLiteral("1")));
    QAction* zoomIn = item(QStringLiteral("Zoom In"), Command::zoomIn, QStringLiteral("+"));
    // "+" takes Shift on most keyboards; Ctrl+= zooms in as well.
    zoomIn->setShortcuts({zoomIn->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_Equal)});
    view.addAction(zoomIn);
    view.addAction(item(QStringLiteral("Zoom Out"), Command::zoomOut, QStringLiteral("-")));
}

void fillBenchmarkMenu(QMenu& benchmark, const MenuItemMaker& item) {
    QMenu* backends = benchmark.addMenu(QStringLiteral("Capture API"));
    int tag = 0;
    for (const CaptureEngine::Backend backend : CaptureEngine::Backend::allCases()) {
        QAction* choice = item(backend.title(), Command::selectBackendMenu);
        // All choices run the same command, so the data tells them apart: the position in
        // allCases(), 0 for the first backend, 1 for the second. Code that reads it has to count
        // in the same order.
        choice->setData(tag++);
        backends->addAction(choice);
    }
    benchmark.addSeparator();
    benchmark.addAction(item(QStringLiteral("Run 100 Captures — Current API"), Command::runBenchmark));
    benchmark.addAction(item(QStringLiteral("Run 10 Captures — Current API"), Command::runShortBenchmark));
    benchmark.addAction(item(QStringLiteral("Cancel Benchmark"), Command::stopBenchmark));
    benchmark.addAction(item(QStringLiteral("Reveal Timing Log"), Command::revealLog));
}

// Walks submenus depth first and lists their items in place of the entry that opens them.
// Duplicates are found by pointer: Capture Area, one object in both File and the tray menu, is
// listed once, while the two separate "Settings…" items are both listed.
void collectItems(const QList<QAction*>& from, QList<QAction*>& items) {
    for (QAction* item : from) {
        if (item->isSeparator()) continue;
        if (QMenu* menu = item->menu())
            collectItems(menu->actions(), items);
        else if (!items.contains(item))
            items.append(item);
    }
}

} // namespace

// Main menu items come before those found only in the tray menu. Before buildMenus the list is
// empty.
QList<QAction*> ShellController::menuItems() const {
    QList<QAction*> items;
    if (m_menuBar) collectItems(m_menuBar->actions(), items);
    if (m_statusMenu) collectItems(m_statusMenu->actions(), items);
    return items;
}

QAction* ShellController::menuItem(const QString& title, Command command, const QString& key,
                                   Qt::KeyboardModifiers modifiers) {
    // The shell is the parent because adding an action to a menu does not hand over ownership. An
    // item can thus sit in several menus and outlive any one of them.
    auto* item = new QAction(title, this);
    item->setObjectName(command.rawValue());
    command.mark(*item);
    if (!key.isEmpty()) {
        // Qt's codes for these keys equal the upper-case character: "z" becomes "Z", 0x5A, which
        // is Qt::Key_Z, and "," stays 0x2C, Qt::Key_Comma. Return has a code outside the character
        // range, so "\r" is mapped by hand. Only the first character of key counts.
        const Qt::Key qtKey = key == u"\r" ? Qt::Key_Return : Qt::Key(key.toUpper().at(0).unicode());
        item->setShortcut(QKeySequence(QKeyCombination(modifiers, qtKey)));
    }
    // hooks.perform is looked up when the item is triggered, not now, so the hook may be set after
    // the menus are built, but it must be set before an item is used.
    connect(item, &QAction::triggered, this, [this, command, item] { hooks.perform(command, item); });
    return item;
}

// Null for an action without a row in captureItems, and for every action until buildMenus has run.
QAction* ShellController::captureItem(CaptureAction action) const {
    const auto found = m_captureItems.find(action);
    return found == m_captureItems.end() ? nullptr : found->second;
}

QMenu* ShellController::mainMenu(const QString& title) const {
    if (!m_menuBar) return nullptr;
    // The title has to match the menu's text exactly, as in "File"; otherwise the result is null.
    for (QAction* top : m_menuBar->actions())
        if (top->text() == title) return top->menu();
    return nullptr;
}

void ShellController::buildMenus() {
    // emplace leaves an existing entry alone, so without this a second build would keep the old
    // items in the map.
    m_captureItems.clear();
    for (const CaptureItem& row : captureItems)
        m_captureItems.emplace(row.action, menuItem(QString::fromUtf8(row.title), row.command));
    // No null check is needed here, as the loop above has just made the smart item. Later changes
    // of the switch go through applySmartCaptureSetting.
    captureItem(CaptureAction::smart)->setVisible(m_shared.preferences.experimentalSmartCapture());

    QMenu* menus[] = {new QMenu(QStringLiteral("Vantrel")), new QMenu(QStringLiteral("File")),
                      new QMenu(QStringLiteral("Edit")), new QMenu(QStringLiteral("View")),
                      new QMenu(QStringLiteral("Benchmark"))};
    auto [application, file, edit, view, benchmark] = menus;
    const auto shifted = Qt::ControlModifier | Qt::ShiftModifier;
    const MenuItemMaker item{*this};

    application->addAction(menuItem(QStringLiteral("About Vantrel"), Command::about));
    application->addAction(menuItem(QStringLiteral("Settings…"), Command::showShortcuts, QStringLiteral(",")));
    application->addAction(menuItem(QStringLiteral("Check for Updates…"), Command::checkForUpdates));
    application->addAction(menuItem(QStringLiteral("Report a Problem…"), Command::reportProblem));
    application->addSeparator();
    application->addAction(menuItem(QStringLiteral("Quit Vantrel"), Command::quit, QStringLiteral("q")));

    file->addAction(menuItem(QStringLiteral("Open Image…"), Command::openImageFile, QStringLiteral("o")));
    // These are the items made above, not new ones; buildStatusItem adds the same pointers to the
    // tray menu.
    for (const CaptureAction action :
         {CaptureAction::full, CaptureAction::area, CaptureAction::window, CaptureAction::smart, CaptureAction::editor})
        file->addAction(captureItem(action));
    file->addAction(menuItem(QStringLiteral("Open Test Image"), Command::openTestImage, QStringLiteral("t")));
    file->addAction(
        menuItem(QStringLiteral("Show Live Test Screen"), Command::showFixture, QStringLiteral("t"), shifted));
    file->addSeparator();
    file->addAction(menuItem(QStringLiteral("Save PNG"), Command::saveImage, QStringLiteral("s")));
    file->addAction(menuItem(QStringLiteral("Save PNG As…"), Command::saveAs, QStringLiteral("s"), shifted));
    file->addAction(menuItem(QStringLiteral("Close Window"), Command::closeWindow, QStringLiteral("w")));

    m_sides.editor.setCanvasCrop(*fillEditMenu(*edit, item));
    fillViewMenu(*view, item);
    fillBenchmarkMenu(*benchmark, item);

    // X11 has no global menu bar: the main menu is the editor window's.
    delete m_menuBar;
    // Made without a parent. The QPointer turns null if the bar is destroyed elsewhere, so
    // deleting through it at a rebuild or in the destructor is harmless then.
    m_menuBar = new QMenuBar;
    for (QMenu* menu : menus) {
        connect(menu, &QMenu::aboutToShow, this, [this] { m_sides.editor.validateMenus(); });
        // addMenu does not take ownership, so the bar is made the parent and deletes the menus
        // with itself. The window flags are passed along because setParent without them resets
        // them, and the menu would no longer be a pop-up.
        menu->setParent(m_menuBar, menu->windowFlags());
        m_menuBar->addMenu(menu);
    }
    m_sides.editor.setMainMenu(*m_menuBar);

    // Has to come after the capture items are made, since the tray menu lists them.
    buildStatusItem();
}

void ShellController::shareWindowShortcuts(QWidget& window) const {
    if (!m_menuBar) return;
    // The same items, so their shortcuts, validation and actions stay one.
    static const std::array<Command, 8> shared{Command::closeWindow,  Command::quit,        Command::showShortcuts,
                                               Command::captureFull,  Command::captureArea, Command::captureWindow,
                                               Command::captureSmart, Command::showEditor};
    // Only the items directly in each top menu are looked at, not submenus; the eight shared
    // commands all sit directly in the Vantrel and File menus. The check of the window's present
    // actions makes a second call for the same window add nothing.
    for (const QAction* top : m_menuBar->actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions())
            if (const auto command = Command::of(*item);
                command && std::find(shared.begin(), shared.end(), *command) != shared.end() &&
                !window.actions().contains(item))
                window.addAction(item);
    }
}

void ShellController::buildStatusItem() {
    // The old icon goes before m_statusMenu is replaced below, so no icon is left pointing at a
    // destroyed menu.
    delete m_statusItem;
    m_statusItem = new QSystemTrayIcon(this);
    const QImage brand = brandImage();
    m_statusItem->setIcon(QIcon(QPixmap::fromImage(brand)));
    m_statusItem->setToolTip(QStringLiteral("Vantrel"));
    // The feedback controller gets the icon together with the picture it shows at rest;
    // eventFilter later sends it a new picture when the palette changes.
    m_shared.captureFeedback.attach(*m_statusItem, brand);

    m_statusMenu = std::make_unique<QMenu>();
    // The main menu lives in the editor window, which a benchmark keeps
    // hiding: while a run is active its cancel command is here as well.
    QAction* cancelBenchmark = menuItem(QStringLiteral("Cancel Benchmark"), Command::stopBenchmark);
    // Starts from the present state, so a menu built during a benchmark shows the item at once;
    // showBenchmarkCancel switches it from then on.
    cancelBenchmark->setVisible(m_sides.captures.benchmarkRunning());
    m_statusMenu->addAction(cancelBenchmark);
    for (const CaptureAction action :
         {CaptureAction::full, CaptureAction::area, CaptureAction::window, CaptureAction::smart, CaptureAction::editor})
        m_statusMenu->addAction(captureItem(action));
    m_statusMenu->addAction(menuItem(QStringLiteral("Show Live Test Screen"), Command::showFixture));
    m_statusMenu->addAction(menuItem(QStringLiteral("Report a Problem…"), Command::reportProblem));
    // The tray's own items carry no keys. Ctrl+, and Ctrl+Q belong to the main menu's items, and a
    // second action with the same keys could make the shortcut ambiguous.
    m_statusMenu->addAction(menuItem(QStringLiteral("Settings…"), Command::showShortcuts));
    m_statusMenu->addAction(menuItem(QStringLiteral("Check for Updates…"), Command::checkForUpdates));
    m_statusMenu->addSeparator();
    m_statusMenu->addAction(menuItem(QStringLiteral("Quit"), Command::quit));
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, [this] { m_sides.editor.validateMenus(); });
    // The icon does not take ownership of its menu; m_statusMenu keeps it alive.
    m_statusItem->setContextMenu(m_statusMenu.get());
    // The menu, a window of ours, hears of every change of the application's
    // palette: the icon is drawn again in the new ink.
    m_statusMenu->installEventFilter(this);
    // On Linux trays a left click opens the same menu as the right click.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_statusMenu) m_statusMenu->popup(QCursor::pos());
    });
    m_statusItem->show();
}

void ShellController::refreshShortcutMenus() {
    // The items are shared by the main menu, the status menu and the
    // toolbar's capture menu, so one pass updates all three.
    const Bindings& bindings = m_shared.shortcuts.bindings();
    // One error message takes the shortcuts off all capture items, so the menus do not offer keys
    // while the registration has failed.
    const bool failed = !m_shared.shortcuts.errorMessage().isEmpty();
    for (const auto& [action, item] : m_captureItems) {
        const auto binding = bindings.find(action);
        // An empty sequence also clears a shortcut set earlier, which matters when the user
        // removes a binding.
        item->setShortcut(binding == bindings.end() || failed ? QKeySequence() : binding->second.keySequence());
    }
}

void ShellController::showBenchmarkCancel(bool running) {
    if (!m_statusMenu) return;
    // Touches the tray's item only; Cancel Benchmark in the main menu is a separate object and
    // keeps its state. Without a status menu there is nothing to switch.
    for (QAction* item : m_statusMenu->actions())
        if (Command::of(*item) == Command::stopBenchmark) item->setVisible(running);
}

bool ShellController::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: it goes on to the base class, so the menu still handles its own
    // palette change.
    if (watched == m_statusMenu.get() && event->type() == QEvent::PaletteChange)
        m_shared.captureFeedback.setBrandImage(brandImage());
    return QObject::eventFilter(watched, event);
}
