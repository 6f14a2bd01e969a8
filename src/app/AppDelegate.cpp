/*
 * Builds the application's controllers in dependency order, joins them with callbacks and takes
 * them apart again. The constructor makes the shared objects and the editor session first, then
 * errors, editor commands and transfer, captures, Smart Capture, and the shell with reporting; the
 * command table and the session's links to the others are filled last. Controllers made early
 * reach later ones through callbacks that check whether these exist yet. At run time a hot key or
 * command comes in through the shell's hooks and performCaptureAction() sends it to the session,
 * the capture controller or Smart Capture.
 */
#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "platform/AccessibilityThread.h"
#include "platform/DefaultsStore.h"
#include "platform/Pasteboard.h"
#include "platform/X11CaptureProvider.h"
#include "workflow/CaptureFeedbackPreview.h"

#include <QLabel>

AppDelegate::Services AppDelegate::Services::system() {
    // The provider is handed over to the delegate, while the analytics object is only pointed to
    // and must outlive it.
    return {.provider = std::make_unique<X11CaptureProvider>(),
            .defaults = DefaultsStore::standard(),
            .registerGlobally = true,
            .analytics = &Analytics::shared()};
}

// The provider is moved into its member first, so the engine and resolver are built from
// m_provider; services.provider is empty by then. The analytics pointer is dereferenced here and
// is null by default in Services, so a caller that fills its own Services must set it.
AppDelegate::AppDelegate(Services services)
    : m_provider(std::move(services.provider)), m_analytics(*services.analytics),
      m_accessibility(AccessibilityThread::shared()), m_clipboard(Pasteboard::general()), m_engine(*m_provider),
      m_preferences(services.defaults), m_shortcutManager(services.defaults, services.registerGlobally),
      m_targetResolver(*m_provider),
      m_session(std::make_unique<EditorSession>(EditorSession::Shared{commands, m_analytics, m_engine, operations,
                                                                      m_preferences, m_feedback, m_windows,
                                                                      m_clipboard.pasteboard()})),
      m_pasteRehearsal(services.pasteRehearsal) {
    // The members above come in their declaration order (the command table
    // and the gate are public, so first); the editor session's window comes
    // when the shell builds it at start. Then the controllers built on them.
    makeErrors();
    // Needs m_errors, which the transfer is given by reference.
    makeEditor();
    // One set of references serves both capture controllers, so they share the same gate, resolver
    // and error presenter. It can be filled only after makeErrors().
    const CaptureServices captureServices{
        .provider = *m_provider,
        .gate = operations,
        .preferences = m_preferences,
        .analytics = m_analytics,
        .resolver = m_targetResolver,
        .captureFeedback = m_captureFeedback,
        .feedback = m_feedback,
        .errors = *m_errors,
        .windows = m_windows,
    };
    // Comes before makeSmartCapture(), which takes the workflow from this controller, and before
    // makeShell(), which hands the controller to both reporting and the shell.
    makeCapturing(captureServices);
    makeSmartCapture(captureServices);
    makeShell();
    installActions();
    // Set once all four controllers exist, since plain pointers are taken here; an earlier
    // assignment would store nulls.
    m_session->outside = {.captureStatus = m_capturing.get(),
                          .menus = m_shell.get(),
                          .transfer = m_transfer.get(),
                          .errors = m_errors.get()};
}

AppDelegate::~AppDelegate() {
    // The editor asks nothing more of the controllers that go before it.
    m_session->outside = {};
    // The guarded pointer in these callbacks is not yet cleared while this destructor runs, so it
    // would not stop them. A change of the gate during the teardown would then reach a session
    // that has already been reset.
    operations.onChange = nullptr;
    operations.onRefuse = nullptr;
    // Reporting first: its windows read the engine, the gate, the captures
    // and the shell's Settings window.
    m_reporting.reset();
    m_shell->feedbackPreview.reset();
    // Users go before what they use: Smart Capture holds the capture controller's workflow, the
    // capture controller was given the transfer as its benchmark editor, and the transfer and
    // editor commands were built over the session.
    m_smartCapture.reset();
    m_capturing.reset();
    m_transfer.reset();
    m_editorCommands.reset();
    m_session.reset();
    m_shell.reset();
}

void AppDelegate::makeErrors() {
    // The banner and its label come from the session's controls, so the session has to be made
    // first.
    m_errors = std::make_unique<OperationErrors>(OperationErrors::Parts{
        .analytics = m_analytics,
        .feedback = m_feedback,
        .captureFeedback = m_captureFeedback,
        .editor = *m_session,
        .banner = m_session->controls().copyFailureBanner,
        .bannerLabel = m_session->controls().copyFailureLabel,
    });
}

void AppDelegate::makeEditor() {
    const QPointer self(this);
    // The gate is public and shared by the controllers, so a busy state that begins or ends in one
    // of them updates the menus from here.
    operations.onChange = [self] {
        if (self) self->m_session->validateMenus();
    };
    operations.onRefuse = [self] {
        // The gate gets this callback before the transfer is made a few lines below, hence the
        // second test.
        if (self && self->m_transfer) self->m_transfer->imports().explainRefusal();
    };

    m_editorCommands = std::make_unique<EditorCommands>(*m_session, m_analytics, m_engine);
    m_transfer = std::make_unique<EditorTransfer>(*m_session, EditorTransfer::Shared{
                                                                  .analytics = m_analytics,
                                                                  .gate = operations,
                                                                  .preferences = m_preferences,
                                                                  .captureFeedback = m_captureFeedback,
                                                                  .errors = *m_errors,
                                                                  .clipboard = m_clipboard,
                                                              });
    OperationErrors::makeCopyFailureBanner(*m_session->controls().copyFailureBanner,
                                           *m_session->controls().copyFailureLabel, [self] {
                                               // Looks the transfer up when the banner's callback
                                               // runs, and copies the canvas as it is then.
                                               if (self) self->m_transfer->exports().copyCanvasImage();
                                           });
}

void AppDelegate::makeCapturing(const CaptureServices& services) {
    const QPointer self(this);
    m_capturing = std::make_unique<CaptureController>(services, CaptureController::Shared{
                                                                    .engine = m_engine,
                                                                    .clipboard = m_clipboard,
                                                                    .accessibility = m_accessibility,
                                                                    .editor = *m_session,
                                                                    .benchmarkEditor = *m_transfer,
                                                                    .showFixture =
                                                                        [self] {
                                                                            // The shell is made after the capture controller, so
                                                                            // until makeShell() has run this does nothing.
                                                                            if (self && self->m_shell)
                                                                                self->m_shell->showFixtureWindow();
                                                                        },
                                                                    .pasteRehearsal = m_pasteRehearsal,
                                                                });
    // Shows or hides the shell's way to cancel according to the controller's present state, then
    // has the menus checked again. Like the fixture callback, it can be called before there is a
    // shell.
    m_capturing->onBenchmarkChange = [self] {
        if (!self) return;
        if (self->m_shell) self->m_shell->showBenchmarkCancel(self->m_capturing->benchmarkRunning());
        self->m_session->validateMenus();
    };
}

// Takes the workflow of the capture controller instead of making a second one, so both ways of
// capturing end in the same place. Its provider work runs on m_providerWorkers, the pool that is
// destroyed before the provider.
void AppDelegate::makeSmartCapture(const CaptureServices& services) {
    m_smartCapture = std::make_unique<SmartCaptureCommand>(
        services, SmartCaptureCommand::Shared{.workflow = m_capturing->workflow(), .editor = *m_session},
        SmartCaptureController::Services::system(*m_provider, m_providerWorkers, m_accessibility));
}

void AppDelegate::performCaptureAction(CaptureAction action, CaptureSource source) {
    // Captures are admitted by the capture road; the editor stays as it is
    // while it shows a sheet.
    switch (action.baseAction()) {
    // The switch looks at the base action alone, but the whole action is passed on, so what a
    // variant adds is not lost. An action whose base is area, for example, calls capture() with
    // CaptureMode::area and the unchanged action.
    case CaptureAction::editor:
        if (!m_session->showsSheet()) m_session->showEditorWindow();
        return;
    case CaptureAction::smart:
        m_smartCapture->start(source);
        return;
    case CaptureAction::full:
        m_capturing->capture(CaptureMode::full, action, source);
        return;
    case CaptureAction::area:
        m_capturing->capture(CaptureMode::area, action, source);
        return;
    // Takes the window action and every base action not named above.
    default:
        m_capturing->capture(CaptureMode::window, action, source);
        return;
    }
}

void AppDelegate::makeShell() {
    // Reporting and the shell need each other. Reporting is made first because the shell takes a
    // reference to it.
    m_reporting =
        std::make_unique<ReportingController>(ReportingController::Shared{.analytics = m_analytics,
                                                                          .preferences = m_preferences,
                                                                          .engine = m_engine,
                                                                          .provider = *m_provider,
                                                                          .operations = operations,
                                                                          .captureStatus = *m_capturing,
                                                                          .windows = m_windows,
                                                                          .clipboard = m_clipboard.pasteboard()});
    m_shell = std::make_unique<ShellController>(
        ShellController::Shared{.analytics = m_analytics,
                                .preferences = m_preferences,
                                .shortcuts = m_shortcutManager,
                                .feedback = m_feedback,
                                .captureFeedback = m_captureFeedback,
                                .errors = *m_errors,
                                .operations = operations,
                                .windows = m_windows,
                                .accessibility = m_accessibility},
        ShellController::Sides{.editor = *m_session, .captures = *m_capturing, .reporting = *m_reporting});
    // Closes the circle: the report window needs the shell, so its factory is set after the shell
    // exists and dereferences it only when a window is made.
    m_reporting->window.make = [this] { return m_reporting->makeWindow(*m_shell); };
    const QPointer self(this);
    m_shell->hooks = {
        .perform =
            [self](Command command, QObject* sender) {
                // Menus and other senders come through here, so the shell needs no knowledge of
                // which controller carries a command out.
                if (self) self->commands.perform(command, sender);
            },
        .hotKeyPressed =
            [self](CaptureAction action) {
                if (self) self->performCaptureAction(action, CaptureSource::globalShortcut);
            },
        .cancelSelection =
            [self] {
                // The shell does not say which selection is open, so both the capture controller
                // and Smart Capture are told to cancel.
                if (!self) return;
                self->m_capturing->cancelSelection();
                self->m_smartCapture->cancel();
            },
    };
}
