/*
 * Gathers the texts of the built interface and checks them as a user would read them. A shared
 * fixture builds the menus, editor and Settings; the helpers then walk widgets and menus into one
 * list of strings. One test matches that list against words from another desktop, and the other
 * compares the shortcuts in Settings with those in the menus.
 */
#include "DelegateFixture.h"
#include "TestSupport.h"
#include "app/reporting/LinearConnectionController.h"

#include "editor/EditorControls.h"
#include "hotkeys/ShortcutRecorder.h"
#include "settings/SettingsController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Words of another desktop that a Linux user should never read.
const QRegularExpression otherDesktop(
    QStringLiteral("\\bMac\\b|macOS|\\bCommand\\b|⌘|⌃|⌥|⇧|menu bar|System Settings|Privacy & Security|Keychain|"
                   "\\bDock\\b|Finder|Rectangle API|SDR API|Login Items|SF Symbol|Reduce Motion"));

// The base fixture has made the delegate before this constructor runs. The bindings are loaded
// before the shortcut menus are refreshed, and Settings is opened last.
struct BuiltDelegate : DelegateFixture {
    BuiltDelegate() {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->shell().connectHotKeyCallbacks();
        delegate->shortcutManager().loadBindings();
        delegate->shell().refreshShortcutMenus();
        delegate->shell().showSettings();
    }
};

// Every text a widget shows or speaks: its own text, its tooltip, its
// accessible name and a pop-up's items.
QStringList textsOf(const QWidget& window) {
    QStringList texts;
    // The search goes through all levels of children but leaves out the window itself.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        // A closed pop-up shows its current item only, so the others are read from its list.
        if (const auto* popup = qobject_cast<const QComboBox*>(widget))
            for (int index = 0; index < popup->count(); ++index)
                texts << popup->itemText(index);
    }
    return texts;
}

// Appends to the caller's list and calls itself for each submenu, so nesting may go to any depth.
void collectMenu(const QMenu& menu, QStringList& texts) {
    for (const QAction* item : menu.actions()) {
        texts << item->text() << item->toolTip() << item->shortcut().toString(QKeySequence::NativeText);
        if (item->menu()) collectMenu(*item->menu(), texts);
    }
}

TEST(DesktopWords, NoWindowOrMenuNamesAnotherDesktopsThings) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    // Put in place before the report window opens, so an outbox made from here on has no endpoints
    // and a path of its own.
    delegate.reporting().outbox.make = [] {
        ReportOutbox::Services services;
        services.endpoints = {};
        return std::make_unique<ReportOutbox>(TestSupport::uniquePath(QStringLiteral("words-")), services);
    };
    delegate.reporting().reportProblem();
    delegate.reporting().connectLinear(delegate.shell());
    auto* reportWindow = dynamic_cast<QWidget*>(delegate.reporting().window.get());
    ASSERT_NE(reportWindow, nullptr);
    ASSERT_NE(delegate.reporting().linearConnection(), nullptr);
    QStringList texts = textsOf(*delegate.shell().settingsController()) + textsOf(*delegate.session().editor()) +
                        textsOf(*reportWindow) + textsOf(*delegate.reporting().linearConnection());
    for (const QAction* top : delegate.session().editor()->menuBar()->actions())
        if (top->menu()) collectMenu(*top->menu(), texts);
    if (delegate.shell().statusMenu()) collectMenu(*delegate.shell().statusMenu(), texts);
    // Without a minimum, the loop below would pass on an empty list.
    ASSERT_GT(texts.size(), 100);
    for (const QString& text : texts)
        EXPECT_FALSE(otherDesktop.match(text).hasMatch()) << text.toStdString();
}

// Settings writes each shortcut exactly as the menus show it.
TEST(DesktopWords, SettingsAndTheMenusWriteAShortcutAlike) {
    BuiltDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    for (const CaptureAction action : {CaptureAction::full, CaptureAction::area, CaptureAction::window}) {
        const auto* recorder = delegate.shell().settingsController()->findChild<ShortcutRecorder*>(
            QStringLiteral("recorder.%1").arg(action.rawValue()));
        ASSERT_NE(recorder, nullptr);
        const QString menu = delegate.shell().captureItem(action)->shortcut().toString(QKeySequence::NativeText);
        // Two empty texts would also be equal, so the menu's must hold something.
        EXPECT_FALSE(menu.isEmpty());
        EXPECT_EQ(recorder->text(), menu);
    }
    // Pins the spelling itself, which the comparison above leaves open.
    EXPECT_EQ(delegate.shell().captureItem(CaptureAction::area)->shortcut().toString(QKeySequence::NativeText),
              QStringLiteral("Ctrl+Shift+6"));
}

} // namespace
