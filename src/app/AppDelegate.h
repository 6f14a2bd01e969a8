#pragma once

#include "app/CommandTable.h"
#include "app/capturing/CaptureController.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/EditorSession.h"
#include "app/editing/EditorTransfer.h"
#include "app/reporting/ReportingController.h"
#include "app/shell/ShellController.h"
#include "app/smartcapture/SmartCaptureCommand.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureMode.h"
#include "capture/ImageClipboard.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/WindowTargetResolver.h"
#include "hotkeys/CaptureSource.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/CaptureProvider.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureServices.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

class AccessibilityThread;
class Analytics;
class DefaultsStore;

// The composition root of a run: makes the long-lived objects and the
// controllers in a fixed order, hands each controller the sides of the
// others it asks of, and gives them out (menus, hot keys, modes and the
// check suites call the controller that owns what they need). The editor
// session owns the editor, with its commands and transfers beside it; the
// capture controller the captures, Smart Capture's command its one window,
// the shell the tray, menus, hot-key callbacks, Settings window, updates and
// lifecycle, the reporting controller the problem reports and the tracker
// connection. Menu items, toolbar items and editor controls each run a
// command of the command table, which the delegate makes first and fills
// once the controllers are made (installActions). Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the delegate is made over; tests give their own.
    struct Services {
        std::unique_ptr<CaptureProvider> provider;
        std::shared_ptr<DefaultsStore> defaults;
        // Whether the hot keys are grabbed on the display; tests that press
        // no hot key leave the display's keys to others.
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

    // What every command runs; made before the rest.
    CommandTable commands;

    // The long-lived objects the controllers share.
    CaptureProvider& provider() { return *m_provider; }
    CaptureEngine& engine() { return m_engine; }
    OperationGate operations;
    // Our top-level windows, each registered where it is made.
    OwnWindows& windows() { return m_windows; }
    Preferences& preferences() { return m_preferences; }
    HotkeyManager& shortcutManager() { return m_shortcutManager; }
    WindowTargetResolver& targetResolver() { return m_targetResolver; }
    FeedbackController& feedback() { return m_feedback; }
    CaptureFeedbackController& captureFeedback() { return m_captureFeedback; }
    // The one error presenter.
    OperationErrors& errors() { return *m_errors; }
    // The process's accessibility thread, which every question to another
    // application's elements goes through.
    AccessibilityThread& accessibility() const { return m_accessibility; }
    bool isBusy() const { return operations.isBusy(); }

    // The controllers.
    EditorSession& session() const { return *m_session; }
    EditorCommands& editorCommands() const { return *m_editorCommands; }
    EditorTransfer& transfer() const { return *m_transfer; }
    CaptureController& capturing() const { return *m_capturing; }
    SmartCaptureCommand& smartCapture() const { return *m_smartCapture; }
    ShellController& shell() const { return *m_shell; }
    ReportingController& reporting() const { return *m_reporting; }

    void performCaptureAction(CaptureAction action, CaptureSource source = CaptureSource::appCommand);

    // The teardown before the process ends (runs once): a paste that waits
    // for another program is given up, then the shell's teardown.
    void shutdown();

private:
    void installActions();
    void makeErrors();
    void makeEditor();
    // The captures and Smart Capture's command, over the one set of services.
    void makeCapturing(const CaptureServices& services);
    void makeSmartCapture(const CaptureServices& services);
    // The shell and the reporting controller, each given the other's side.
    void makeShell();

    std::unique_ptr<CaptureProvider> m_provider;
    Analytics& m_analytics;
    AccessibilityThread& m_accessibility;
    // The one writer of captures' and copies' PNG bytes; reached through
    // capturing().clipboard().
    ImageClipboard m_clipboard;
    CaptureEngine m_engine;
    OwnWindows m_windows;
    Preferences m_preferences;
    HotkeyManager m_shortcutManager;
    WindowTargetResolver m_targetResolver;
    FeedbackController m_feedback;
    CaptureFeedbackController m_captureFeedback;
    // The editor session is made with the objects above; the rest in the
    // constructor's body, each over those already built.
    std::unique_ptr<EditorSession> m_session;
    std::unique_ptr<OperationErrors> m_errors;
    std::unique_ptr<EditorCommands> m_editorCommands;
    std::unique_ptr<EditorTransfer> m_transfer;
    std::unique_ptr<CaptureController> m_capturing;
    std::unique_ptr<SmartCaptureCommand> m_smartCapture;
    std::unique_ptr<ShellController> m_shell;
    std::unique_ptr<ReportingController> m_reporting;
    const bool m_pasteRehearsal;
    // Runs Smart Capture's work with the provider; last, so a delegate that
    // goes while a window is being frozen (a quit) waits for that work
    // before the provider goes.
    QThreadPool m_providerWorkers;
};
