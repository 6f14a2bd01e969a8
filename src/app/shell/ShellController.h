#pragma once

#include "app/EditorOutside.h"
#include "app/FixtureWindow.h"
#include "app/OnFirstUse.h"
#include "app/ShellSides.h"
#include "app/shell/UpdateController.h"
#include "editor/Command.h"
#include "hotkeys/CaptureAction.h"
#include "settings/SettingsController.h"

#include <QKeySequence>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AccessibilityThread;
class Analytics;
class CaptureFeedbackController;
class CaptureFeedbackPreview;
class FeedbackController;
class HotkeyManager;
class OperationErrors;
class OperationGate;
class OwnWindows;
class Preferences;
class QAction;
class QMenu;

// The application's shell: the main menu and the tray icon with its menu,
// the registration of the global hot keys, the Settings window, the live
// test screen, updates, the consent question, and the lifecycle from start
// to shutdown. The rest of the application is reached through its sides
// and hooks, which the root hands in. Main thread only.
class ShellController : public QObject, public EditorMenus, public ReportingShell {
    Q_OBJECT

public:
    // The long-lived objects the shell uses; the root owns them.
    struct Shared {
        Analytics& analytics;
        Preferences& preferences;
        HotkeyManager& shortcuts;
        FeedbackController& feedback;
        CaptureFeedbackController& captureFeedback;
        OperationErrors& errors;
        OperationGate& operations;
        // Where the Settings window is registered once it is made.
        OwnWindows& windows;
        // What the Settings window's "Enable Accessibility…" prepares.
        AccessibilityThread& accessibility;
    };
    // The objects that answer what the shell and its update controller ask
    // of the rest; each outlives the shell's use of it.
    struct Sides {
        ShellEditor& editor;
        ShellCaptures& captures;
        ShellReporting& reporting;
    };
    // What stays a callback: the root's command table and the captures that
    // reach several owners.
    struct Hooks {
        // Runs a command (every menu item runs its own).
        std::function<void(Command command, QObject* sender)> perform;
        // A pressed global hot key's capture.
        std::function<void(CaptureAction action)> hotKeyPressed;
        // Cancels an open area selection or Smart Capture.
        std::function<void()> cancelSelection;
    };

    ShellController(Shared shared, Sides sides);
    ~ShellController() override;

    Hooks hooks;
    // Made on first use: the system's updater unless a test sets its own.
    OnFirstUse<UpdateController> updates;
    std::unique_ptr<UpdateController> makeUpdateController(std::unique_ptr<Updater> updater,
                                                           UpdateController::Dialogs dialogs);
    // Shows a file in the desktop's file manager without waiting for it;
    // failed is told the sentence to show when it cannot. The timing log's
    // command reveals through it.
    std::function<void(const QString& path, std::function<void(const QString& sentence)> failed)> revealFile;
    // The "--feedback-preview" run's preview window.
    std::unique_ptr<CaptureFeedbackPreview> feedbackPreview;

    // The main menu (on the editor window's menu bar once it is built) and
    // the tray icon with the status menu.
    void buildMenus();
    QMenu* mainMenu(const QString& title) const;
    QMenuBar* menuBar() const override { return m_menuBar; }
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    // Every item of the main and status menus, each once.
    QList<QAction*> menuItems() const override;
    // The one item of a capture action in every menu that lists it (full,
    // area, window, smart, editor).
    QAction* captureItem(CaptureAction action) const override;
    // A menu item that runs command, with its key equivalent and modifiers
    // (Ctrl stands in for Command); no key gives an item without one.
    QAction* menuItem(const QString& title, Command command, const QString& key = {},
                      Qt::KeyboardModifiers modifiers = Qt::ControlModifier);
    void refreshShortcutMenus();
    // While a benchmark runs its cancel command is in the tray too: the main
    // menu lives in the editor window, which a benchmark keeps hiding.
    void showBenchmarkCancel(bool running);
    // Gives a window of ours the main menu's application-wide items (Close
    // Window, Quit, Settings and the capture commands), so their shortcuts
    // work there too: the menu bar is the editor window's, and its
    // shortcuts answer only while that window is shown and active.
    void shareWindowShortcuts(QWidget& window) const override;

    void showSettings();
    void showReportingSettings() override;
    SettingsController* settingsController() const { return m_settingsController.get(); }
    // The choices Settings shows as doing nothing here, and why: a report's
    // delivery without a relay, the notch confirmation without a notch.
    SettingsController::Unavailable unavailableChoices() const;
    // The privacy preview's window over a suite of its own: the one
    // "Settings…" shows from now on.
    void replaceSettingsController(std::unique_ptr<SettingsController> controller);
    // Shows the Smart Capture items and enables its hot key exactly while
    // the experimental switch is on.
    void applySmartCaptureSetting();

    void showFixtureWindow();
    FixtureWindow* fixture() const { return m_fixture; }
    void closeWindow();
    void revealLog();
    void showAboutPanel();
    void checkForUpdates();

    // The normal start: appearance, analytics, menus and tray icon, the
    // hidden editor window, the parts made on first use, the hot keys and
    // their "launch" line, the capture warm-up, and last the consent question.
    void start();
    // The hot-key manager's callbacks: a pressed hot key writes its
    // "global_hotkey" line and runs its capture; a change of the shortcuts
    // refreshes the menus.
    void connectHotKeyCallbacks();
    // Whether a quit request may end the application now (no update waiting
    // for its relaunch, else its restart prompt shows).
    bool shouldTerminate();
    // Asks to end the application: refused while an installed update waits
    // for its relaunch, whose restart prompt shows instead.
    void quit();
    // The teardown before the process ends: feedback withdrawn, an open area
    // selection cancelled, analytics told and flushed, the report draft
    // kept, the hot keys released. Runs once.
    void shutdown();
    // The application opened again while it runs: the feedback preview's
    // window when there is one, else the editor.
    void reopen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStatusItem();

    Shared m_shared;
    Sides m_sides;
    bool m_shutDown = false;
    QPointer<FixtureWindow> m_fixture;
    std::unique_ptr<SettingsController> m_settingsController;
    QPointer<QSystemTrayIcon> m_statusItem;
    std::map<CaptureAction, QAction*> m_captureItems;
    // The main menu; the editor window holds it once it is built.
    QPointer<QMenuBar> m_menuBar;
    std::unique_ptr<QMenu> m_statusMenu;
};
