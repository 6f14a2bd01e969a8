#pragma once

#include "app/DeferredParts.h"
#include "app/FixtureWindow.h"
#include "app/OnFirstUse.h"
#include "app/UpdateController.h"
#include "app/capturing/CaptureController.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/EditorSession.h"
#include "app/editing/EditorTransfer.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureMode.h"
#include "capture/OperationGate.h"
#include "capture/WindowTargetResolver.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/CaptureProvider.h"
#include "reporting/ReportOutbox.h"
#include "settings/Preferences.h"
#include "settings/SettingsController.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class Analytics;
class CaptureFeedbackPreview;
class DefaultsStore;
class QAction;
class QMenu;
class QMenuBar;

// The composition root of a run: makes the long-lived objects and the
// controllers in a fixed order, wires their callbacks, and keeps the
// application's public operations (what menus, hot keys and the check suites
// call) as hand-offs to the controller that owns each. The editor session
// owns the editor, the capture controller the captures; the tray, menus,
// Settings window, updates and lifecycle are the shell's, here. Commands are
// named actions (menu items, toolbar items and editor controls carry the
// name of theirs); the parts that come later add theirs to actions. Main
// thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the delegate is made over; tests give their own.
    struct Services {
        std::unique_ptr<CaptureProvider> provider;
        std::shared_ptr<DefaultsStore> defaults;
        // Whether the hot keys are grabbed on the display.
        bool registerGlobally = true;
        Analytics* analytics = nullptr;
        // The paste-back rehearsal run: a capture and paste then takes only
        // the synthetic composer as its destination.
        bool pasteRehearsal = false;

        // The X11 provider, the standard settings, the shared analytics.
        static Services system();
    };

    // Makes the long-lived objects in their fixed order; shows nothing,
    // registers no hot key and starts no timer.
    explicit AppDelegate(Services services = Services::system());
    ~AppDelegate() override;

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Made on first use (their factories come with their parts; the normal
    // start and the preview runs set the outbox's).
    OnFirstUse<ReportOutbox> reportOutbox;
    OnFirstUse<UpdateController> updates;
    OnFirstUse<SupportReportController> supportController;

    // The long-lived objects the controllers share.
    CaptureProvider& provider() { return *m_provider; }
    Analytics& analytics() { return m_analytics; }
    CaptureEngine& engine() { return m_engine; }
    OperationGate operations;
    Preferences& preferences() { return m_preferences; }
    HotkeyManager& shortcutManager() { return m_shortcutManager; }
    WindowTargetResolver& targetResolver() { return m_targetResolver; }
    FeedbackController& feedback() { return m_feedback; }
    CaptureFeedbackController& captureFeedback() { return m_captureFeedback; }
    // The one error presenter.
    OperationErrors& errors() { return *m_errors; }
    bool isBusy() const { return operations.isBusy(); }

    // The controllers.
    EditorSession& session() const { return *m_session; }
    EditorCommands& editorCommands() const { return *m_editorCommands; }
    EditorTransfer& transfer() const { return *m_transfer; }
    CaptureController& capturing() const { return *m_capturing; }

    // The target-action table: every menu item, toolbar item and control
    // runs its action through perform. An action nobody added does nothing.
    std::map<QString, std::function<void(QObject* sender)>> actions;
    void perform(const QString& action, QObject* sender = nullptr);

    // The entries of the later parts: capture starts one capture (the
    // capture controller's).
    std::function<void(CaptureMode mode, CaptureAction action)> capture;
    std::function<void()> startSmartCapture;
    // Shows a file in the desktop's file manager; throws LabError when it
    // cannot. The timing log's command reveals through it.
    std::function<void(const QString& path)> revealFile;
    void performCaptureAction(CaptureAction action);

    FixtureWindow* fixture() const { return m_fixture; }
    SettingsController* settingsController() const { return m_settingsController.get(); }
    // The privacy preview's window over a suite of its own: the one
    // "Settings…" shows from now on.
    void replaceSettingsController(std::unique_ptr<SettingsController> controller) {
        m_settingsController = std::move(controller);
    }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }

    // The main menu (on the editor window's menu bar once it is built) and
    // the tray icon with the status menu.
    QMenu* mainMenu(const QString& title) const;
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    // The one item of a capture action in every menu that lists it (full,
    // area, window, smart, editor).
    QAction* captureItem(CaptureAction action) const;
    void buildMenus();
    // A menu item that runs action, with its key equivalent and modifiers
    // (Ctrl stands in for Command); no key gives an item without one.
    QAction* menuItem(const QString& title, const QString& action, const QString& key = {},
                      Qt::KeyboardModifiers modifiers = Qt::ControlModifier);
    void refreshShortcutMenus();
    // Gives a window of ours the main menu's application-wide items (Close
    // Window, Quit, Settings and the capture commands), so their shortcuts
    // work there too: the menu bar is the editor window's, and its
    // shortcuts answer only while that window is shown and active.
    void shareWindowShortcuts(QWidget& window) const;

    void showSettings();
    // Shows the Smart Capture items and enables its hot key exactly while
    // the experimental switch is on.
    void applySmartCaptureSetting();

    // The normal start: appearance, analytics, menus and tray icon, the
    // hidden editor window, the parts made on first use, the hot keys and
    // their "launch" line, the capture warm-up, and last the consent question.
    void start();
    // The hot-key manager's callbacks: a pressed hot key writes its
    // "global_hotkey" line and runs its capture; a change of the shortcuts
    // refreshes the menus.
    void connectHotKeyCallbacks();

    // Application commands.
    void openTestImage();
    void showFixtureWindow();
    void closeWindow();
    void revealLog();
    void showAboutPanel();
    void reportProblem();
    void checkForUpdates();
    // Asks to end the application: refused while an installed update waits
    // for its relaunch, whose restart prompt shows instead.
    void quit();
    // The global hot-key action.
    void hotKeyPressed(CaptureAction action);

    // Lifecycle. Whether a quit request may end the application now (no
    // update waiting for its relaunch, else its restart prompt shows).
    bool shouldTerminate();
    // The teardown before the process ends: feedback withdrawn, an open area
    // selection cancelled, analytics told and flushed, the report draft
    // kept, the hot keys released. Runs once.
    void shutdown();
    // The application opened again while it runs: the feedback preview's
    // window when there is one, else the editor.
    void reopen();
    // The "--feedback-preview" run's preview window.
    std::unique_ptr<CaptureFeedbackPreview> feedbackPreview;

private:
    void installActions();
    void makeErrors();
    void makeEditor();
    void makeCapturing();
    CaptureController::Editor editorSideOfCaptures();
    QList<QAction*> menuItems() const;
    void buildStatusItem();

    std::unique_ptr<CaptureProvider> m_provider;
    Analytics& m_analytics;
    CaptureEngine m_engine;
    std::unique_ptr<EditorSession> m_session;
    Preferences m_preferences;
    HotkeyManager m_shortcutManager;
    WindowTargetResolver m_targetResolver;
    FeedbackController m_feedback;
    CaptureFeedbackController m_captureFeedback;
    std::unique_ptr<OperationErrors> m_errors;
    std::unique_ptr<EditorCommands> m_editorCommands;
    std::unique_ptr<EditorTransfer> m_transfer;
    std::unique_ptr<CaptureController> m_capturing;
    const bool m_pasteRehearsal;
    bool m_shutDown = false;

    QPointer<FixtureWindow> m_fixture;
    std::unique_ptr<SettingsController> m_settingsController;
    QPointer<QSystemTrayIcon> m_statusItem;
    std::map<CaptureAction, QAction*> m_captureItems;
    // The main menu; the editor window holds it once it is built.
    QPointer<QMenuBar> m_menuBar;
    std::unique_ptr<QMenu> m_statusMenu;
};
