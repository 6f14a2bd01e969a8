/*
 * Checks the main menu, the tray menu and the editor toolbar of a delegate that is built afresh
 * for the test at hand. Items are found by visible title or by identifier, then their order,
 * object names, shortcuts and visibility are compared with literal values, so rewording or moving
 * an item means changing the lists here. Later tests change state on the delegate, such as key
 * bindings, a preference or a running benchmark, and read the same QAction objects again. The
 * toolbar is brought up to date by validateVisibleItems, which the tests call themselves after
 * changing state directly.
 */
#include "DelegateFixture.h"

#include "editor/EditorToolbar.h"

#include "TestSupport.h"
#include <QPushButton>

#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

// The titles of a menu's items, separators as "-", hidden items included.
QStringList titles(const QMenu* menu) {
    QStringList all;
    for (const QAction* item : menu->actions())
        all.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return all;
}

// Matches the whole title exactly, including the single "…" character, and returns the first
// match. It does not descend into submenus, and gives null when nothing matches, so callers assert
// on the result where a missing item is a possible outcome.
QAction* itemTitled(const QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions())
        if (item->text() == title) return item;
    return nullptr;
}

// Runs the build steps in its constructor: menus, then the editor window, then the hot key
// callbacks. A test that must change a preference before the menus exist starts from a plain
// DelegateFixture and calls buildMenus itself.
struct BuiltDelegate : DelegateFixture {
    // The flag goes straight to DelegateFixture. It is off by default, and only the hot key error
    // test turns it on, because that test really starts the shortcut manager.
    explicit BuiltDelegate(bool registerGlobally = false) : DelegateFixture(registerGlobally) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->shell().connectHotKeyCallbacks();
    }
};

} // namespace

// The titles are read from the editor window's own menu bar, not from the shell, so a menu that
// was built but not attached to the window fails here.
TEST(MainMenu, TopLevelTitlesInOrder) {
    BuiltDelegate fixture;
    QStringList tops;
    for (const QAction* top : fixture.delegate->session().editor()->menuBar()->actions())
        tops.append(top->text());
    EXPECT_EQ(tops, QStringList({"Vantrel", "File", "Edit", "View", "Benchmark"}));
}

// Hidden items count too: "Smart Capture… (Experimental)" is expected under File although it is
// not visible with the default preference.
TEST(MainMenu, SubmenusHoldTheirItemsInOrder) {
    BuiltDelegate fixture;
    const AppDelegate& delegate = *fixture.delegate;
    EXPECT_EQ(
        titles(delegate.shell().mainMenu("Vantrel")),
        QStringList({"About Vantrel", "Settings…", "Check for Updates…", "Report a Problem…", "-", "Quit Vantrel"}));
    EXPECT_EQ(titles(delegate.shell().mainMenu("File")),
              QStringList({"Open Image…", "Capture Full Screen", "Capture Area", "Capture Active Window",
                           "Smart Capture… (Experimental)", "Show Editor", "Open Test Image", "Show Live Test Screen",
                           "-", "Save PNG", "Save PNG As…", "Close Window"}));
    EXPECT_EQ(titles(delegate.shell().mainMenu("Edit")),
              QStringList({"Cut", "Select All", "Undo", "Redo", "Delete Annotation", "Reset Crop", "Copy Image",
                           "Paste Image", "Crop Selection"}));
    EXPECT_EQ(titles(delegate.shell().mainMenu("View")),
              QStringList({"Zoom to Fit", "Zoom Selection", "Actual Pixels", "Zoom In", "Zoom Out"}));
    EXPECT_EQ(titles(delegate.shell().mainMenu("Benchmark")),
              QStringList({"Capture API", "-", "Run 100 Captures — Current API", "Run 10 Captures — Current API",
                           "Cancel Benchmark", "Reveal Timing Log"}));
}

// One expected menu item: menu and title locate it, action and keys are what it must carry.
struct KeyRow {
    // Becomes part of a test name, so it has to be unique in the table and free of spaces and
    // punctuation.
    std::string name;
    QString menu;
    QString title;
    // Compared with the item's objectName, which identifies the command independently of its
    // title.
    QString action;
    // An empty sequence, written {} in the table, states that the item must have no shortcut.
    QKeySequence keys;
};

class MenuKeys : public testing::TestWithParam<KeyRow> {};

TEST_P(MenuKeys, ItemHasItsActionAndKeyEquivalent) {
    BuiltDelegate fixture;
    const QAction* item = itemTitled(fixture.delegate->shell().mainMenu(GetParam().menu), GetParam().title);
    // Has to be an assertion that ends the test, since the item is dereferenced right after it.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->objectName(), GetParam().action);
    EXPECT_EQ(item->shortcut(), GetParam().keys);
}

const auto ctrl = Qt::ControlModifier;
// Combined with a key this gives one chord: ctrlShift | Qt::Key_S is Ctrl+Shift+S. The capture
// shortcut tests further down use it as well.
const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The capture items are left out because their keys come from the shortcut manager's bindings,
// which can change while the program runs; the rebinding test below covers them. Crop Selection is
// the one row whose key has no modifier.
INSTANTIATE_TEST_SUITE_P(
    MainMenu, MenuKeys,
    testing::Values(KeyRow{"About", "Vantrel", "About Vantrel", "about", {}},
                    KeyRow{"Settings", "Vantrel", "Settings…", "showShortcuts", QKeySequence(ctrl | Qt::Key_Comma)},
                    KeyRow{"Quit", "Vantrel", "Quit Vantrel", "quit", QKeySequence(ctrl | Qt::Key_Q)},
                    KeyRow{"OpenImage", "File", "Open Image…", "openImageFile", QKeySequence(ctrl | Qt::Key_O)},
                    KeyRow{"OpenTestImage", "File", "Open Test Image", "openTestImage", QKeySequence(ctrl | Qt::Key_T)},
                    KeyRow{"LiveTestScreen", "File", "Show Live Test Screen", "showFixture",
                           QKeySequence(ctrlShift | Qt::Key_T)},
                    KeyRow{"SavePng", "File", "Save PNG", "saveImage", QKeySequence(ctrl | Qt::Key_S)},
                    KeyRow{"SaveAs", "File", "Save PNG As…", "saveAs", QKeySequence(ctrlShift | Qt::Key_S)},
                    KeyRow{"CloseWindow", "File", "Close Window", "closeWindow", QKeySequence(ctrl | Qt::Key_W)},
                    KeyRow{"Cut", "Edit", "Cut", "cutText", QKeySequence(ctrl | Qt::Key_X)},
                    KeyRow{"SelectAll", "Edit", "Select All", "selectAllText", QKeySequence(ctrl | Qt::Key_A)},
                    KeyRow{"Undo", "Edit", "Undo", "undoEdit", QKeySequence(ctrl | Qt::Key_Z)},
                    KeyRow{"Redo", "Edit", "Redo", "redoEdit", QKeySequence(ctrlShift | Qt::Key_Z)},
                    KeyRow{"DeleteAnnotation", "Edit", "Delete Annotation", "deleteArrow", {}},
                    KeyRow{"ResetCrop", "Edit", "Reset Crop", "resetCrop", {}},
                    KeyRow{"CopyImage", "Edit", "Copy Image", "copyImage", QKeySequence(ctrl | Qt::Key_C)},
                    KeyRow{"PasteImage", "Edit", "Paste Image", "pasteImage", QKeySequence(ctrl | Qt::Key_V)},
                    KeyRow{"CropSelection", "Edit", "Crop Selection", "crop", QKeySequence(Qt::Key_Return)},
                    KeyRow{"ZoomToFit", "View", "Zoom to Fit", "fit", QKeySequence(ctrl | Qt::Key_0)},
                    KeyRow{"ZoomSelection", "View", "Zoom Selection", "zoomSelection", QKeySequence(ctrl | Qt::Key_2)},
                    KeyRow{"ActualPixels", "View", "Actual Pixels", "actualSize", QKeySequence(ctrl | Qt::Key_1)},
                    KeyRow{"ZoomIn", "View", "Zoom In", "zoomIn", QKeySequence(ctrl | Qt::Key_Plus)},
                    KeyRow{"ZoomOut", "View", "Zoom Out", "zoomOut", QKeySequence(ctrl | Qt::Key_Minus)},
                    KeyRow{"RevealTimingLog", "Benchmark", "Reveal Timing Log", "revealLog", {}}),
    TestSupport::RowName());

TEST(MainMenu, CaptureApiListsTheBackendsTaggedInOrder) {
    BuiltDelegate fixture;
    const QAction* holder = itemTitled(fixture.delegate->shell().mainMenu("Benchmark"), "Capture API");
    ASSERT_NE(holder, nullptr);
    // The backends sit in a submenu hung on the "Capture API" item, which itemTitled does not
    // enter, so the test steps into it by hand.
    ASSERT_NE(holder->menu(), nullptr);
    const QList<QAction*> items = holder->menu()->actions();
    // Guards the indexing below: with fewer than two items, items[1] would be out of range.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "X11 SHM");
    EXPECT_EQ(items[1]->text(), "X11 Composite");
    // The number in data() tells the items apart, since they may share one object name. An item
    // whose data was not set would hold an invalid QVariant, which does not equal 0.
    EXPECT_EQ(items[0]->data(), 0);
    EXPECT_EQ(items[1]->data(), 1);
    EXPECT_EQ(items[0]->objectName(), "selectBackendMenu");
    EXPECT_TRUE(items[0]->shortcut().isEmpty());
}

TEST(StatusMenu, HoldsItsItemsInOrderOnTheTrayIcon) {
    BuiltDelegate fixture;
    const AppDelegate& delegate = *fixture.delegate;
    ASSERT_NE(delegate.shell().statusItem(), nullptr);
    // Compares pointers: the tray icon must show the very menu that the shell hands out, not a
    // copy with equal titles.
    EXPECT_EQ(delegate.shell().statusItem()->contextMenu(), delegate.shell().statusMenu());
    EXPECT_EQ(delegate.shell().statusItem()->toolTip(), "Vantrel");
    EXPECT_FALSE(delegate.shell().statusItem()->icon().isNull());
    EXPECT_EQ(titles(delegate.shell().statusMenu()),
              QStringList({"Cancel Benchmark", "Capture Full Screen", "Capture Area", "Capture Active Window",
                           "Smart Capture… (Experimental)", "Show Editor", "Show Live Test Screen", "Report a Problem…",
                           "Settings…", "Check for Updates…", "-", "Quit"}));
    // "Settings…" has Ctrl+, in the main menu but nothing here, so the two are separate actions.
    // The capture items are shared between the menus, and have no keys here because this test
    // loads no bindings.
    for (const QAction* item : delegate.shell().statusMenu()->actions())
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
}

// The main menu's "Cancel Benchmark" is in the editor window, which a run
// keeps hiding: the tray menu offers it while a run is active.
TEST(StatusMenu, CancelBenchmarkShowsWhileARunIsActive) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    QAction* cancel = itemTitled(delegate.shell().statusMenu(), QStringLiteral("Cancel Benchmark"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->objectName(), "stopBenchmark");
    // Idle state: the item is in the menu, as the list in the test above shows, but hidden.
    EXPECT_FALSE(cancel->isVisible());
    // Setting the flag must be enough to show the item; the menu is not opened or rebuilt in
    // between.
    delegate.capturing().setBenchmarkRunning(true);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    // A disabled action ignores trigger(), so the enabled check above separates a dead item from a
    // cancel request that did not arrive.
    cancel->trigger();
    EXPECT_TRUE(delegate.capturing().benchmarkCancelled());
    delegate.capturing().setBenchmarkRunning(false);
    EXPECT_FALSE(cancel->isVisible());
}

TEST(StatusMenu, CaptureFeedbackDrawsIntoTheTrayIcon) {
    BuiltDelegate fixture;
    EXPECT_NE(fixture.delegate->captureFeedback().trayBinding(), nullptr);
}

TEST(Menus, SmartCaptureItemsFollowThePreference) {
    {
        // The inner scope destroys the first delegate before the second is built, so the two do
        // not exist side by side.
        BuiltDelegate fixture;
        const QAction* item = fixture.delegate->shell().captureItem(CaptureAction::smart);
        EXPECT_FALSE(item->isVisible());
        // Looks for the same QAction pointer in the File, tray and toolbar menus. Because the
        // action is shared, hiding it once hides it in all three.
        EXPECT_TRUE(fixture.delegate->shell().mainMenu("File")->actions().contains(item));
        EXPECT_TRUE(fixture.delegate->shell().statusMenu()->actions().contains(item));
        EXPECT_TRUE(fixture.delegate->session().toolbar()->captureMenu()->actions().contains(item));
    }
    // A plain DelegateFixture, so that the preference is already set when buildMenus runs. No
    // editor window is needed, as only the shared item is read.
    DelegateFixture fixture;
    fixture.delegate->preferences().setExperimentalSmartCapture(true);
    fixture.delegate->shell().buildMenus();
    EXPECT_TRUE(fixture.delegate->shell().captureItem(CaptureAction::smart)->isVisible());
}

TEST(Menus, ToolbarCaptureMenuSharesTheCaptureItems) {
    BuiltDelegate fixture;
    const QMenu* menu = fixture.delegate->session().toolbar()->captureMenu();
    // The toolbar has its own order, with area first, whereas File and the tray menu begin their
    // capture items with the full screen.
    EXPECT_EQ(titles(menu), QStringList({"Capture Area", "Capture Active Window", "Capture Full Screen",
                                         "Smart Capture… (Experimental)"}));
}

TEST(Menus, RebindingAreaUpdatesEveryMenuThatListsIt) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shortcutManager().loadBindings();
    // Loading the bindings is followed by an explicit refresh, which brings them to the menu
    // items; only then is Ctrl+Shift+6 expected on the area item.
    delegate.shell().refreshShortcutMenus();
    QAction* area = delegate.shell().captureItem(CaptureAction::area);
    EXPECT_EQ(area->shortcut(), QKeySequence(ctrlShift | Qt::Key_6));

    Bindings bindings = delegate.shortcutManager().bindings();
    // The binding holds a key code, modifiers and the key's label. Its control and option flags
    // must come out as Ctrl and Alt, so the menus are expected to show Ctrl+Alt+9.
    bindings[CaptureAction::area] = Shortcut{25, // the "9" key
                                             Shortcut::control | Shortcut::option, QStringLiteral("9")};
    // No refresh call follows, unlike after loadBindings: saving has to reach the menus by itself.
    delegate.shortcutManager().save(bindings);
    const QKeySequence expected(Qt::ControlModifier | Qt::AltModifier | Qt::Key_9);
    for (const QMenu* menu : {delegate.shell().mainMenu("File"), delegate.shell().statusMenu(),
                              delegate.session().toolbar()->captureMenu()}) {
        const QAction* item = itemTitled(menu, "Capture Area");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), expected);
    }

    // An action missing from the saved map has no shortcut; it does not fall back to Ctrl+Shift+6.
    // The full screen item must keep its Ctrl+Shift+5, which shows that only the erased action
    // changed.
    bindings.erase(CaptureAction::area);
    delegate.shortcutManager().save(bindings);
    EXPECT_TRUE(itemTitled(delegate.shell().statusMenu(), "Capture Area")->shortcut().isEmpty());
    EXPECT_EQ(itemTitled(delegate.shell().statusMenu(), "Capture Full Screen")->shortcut(),
              QKeySequence(ctrlShift | Qt::Key_5));
}

TEST(Menus, AHotKeyErrorClearsEveryShortcut) {
    // Offscreen there is no display to grab keys on: starting the manager
    // leaves its error message.
    BuiltDelegate fixture(true);
    AppDelegate& delegate = *fixture.delegate;
    delegate.shortcutManager().loadBindings();
    delegate.shell().refreshShortcutMenus();
    // Establishes that keys were shown before the error, without which the empty shortcuts at the
    // end would prove nothing.
    EXPECT_FALSE(delegate.shell().captureItem(CaptureAction::full)->shortcut().isEmpty());
    EXPECT_FALSE(delegate.shell().captureItem(CaptureAction::editor)->shortcut().isEmpty());

    delegate.shortcutManager().start();
    // Ends the test if starting succeeded, since the checks below depend on the error being there.
    ASSERT_FALSE(delegate.shortcutManager().errorMessage().isEmpty());
    delegate.shell().refreshShortcutMenus();
    for (const CaptureAction action : CaptureAction::primaryActions())
        EXPECT_TRUE(delegate.shell().captureItem(action)->shortcut().isEmpty()) << action.title().toStdString();
    // The error only takes the keys off the menu items; the bindings themselves stay loaded.
    EXPECT_FALSE(delegate.shortcutManager().bindings().empty());
}

TEST(Toolbar, ItemsInTheirOrder) {
    BuiltDelegate fixture;
    QStringList names;
    for (const QAction* item : fixture.delegate->session().toolbar()->actions())
        names.append(item->objectName());
    // The empty entries are actions without an object name. They keep their places in the list, so
    // moving a named item across one of them fails too.
    EXPECT_EQ(names, QStringList({"capture", "open", "", "undo", "redo", "", "report", "copy", "save"}));
    EXPECT_EQ(fixture.delegate->session().toolbar()->objectName(), "Vantrel.Editor");
    EXPECT_EQ(fixture.delegate->session().toolbar()->item("capture")->toolTip(), "Capture an area, window or screen");
    EXPECT_EQ(fixture.delegate->session().toolbar()->item("copy")->text(), "Copy Image");
}

TEST(Toolbar, ValidationFollowsDocumentGateAndBenchmark) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    EditorToolbar& toolbar = *delegate.session().toolbar();
    const auto enabled = [&](const char* identifier) { return toolbar.item(identifier)->isEnabled(); };
    // With no document open, copy and save must be off, while open, capture and report do not
    // depend on one.
    toolbar.validateVisibleItems();
    EXPECT_FALSE(enabled("copy"));
    EXPECT_FALSE(enabled("save"));
    EXPECT_TRUE(enabled("open"));
    EXPECT_TRUE(enabled("capture"));
    EXPECT_TRUE(enabled("report"));
    // Undo and Redo mirror the hidden buttons that the inspector keeps current.
    EXPECT_EQ(enabled("undo"), delegate.session().controls().undoButton->isEnabled());
    // Undo and redo get opposite states, so a toolbar that mixed them up or gave both the same
    // state would fail.
    delegate.session().controls().undoButton->setEnabled(false);
    delegate.session().controls().redoButton->setEnabled(true);
    toolbar.validateVisibleItems();
    EXPECT_FALSE(enabled("undo"));
    EXPECT_TRUE(enabled("redo"));

    // No validation call follows: opening an image must update the toolbar by itself.
    delegate.session().openTestImage();
    EXPECT_TRUE(enabled("copy"));
    EXPECT_TRUE(enabled("save"));

    // While the token is held an operation is under way. The document is still open, so copy and
    // save go off because of the operation and not for lack of an image; report stays available.
    const std::optional<QUuid> token = delegate.operations.begin();
    toolbar.validateVisibleItems();
    for (const char* identifier : {"open", "capture", "copy", "save"})
        EXPECT_FALSE(enabled(identifier)) << identifier;
    EXPECT_TRUE(enabled("report"));
    // Ends the operation first, so that the running benchmark alone accounts for the disabled
    // items below.
    delegate.operations.finish(*token);
    delegate.capturing().setBenchmarkRunning(true);
    toolbar.validateVisibleItems();
    EXPECT_FALSE(enabled("open"));
    EXPECT_FALSE(enabled("copy"));
}
