#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "app/reporting/LinearConnectionController.h"
#include "canvas/CanvasView.h"
#include "capture/ClipboardWriter.h"
#include "document/CaptureDocument.h"
#include "platform/DefaultsStore.h"
#include "platform/X11CaptureProvider.h"
#include "workflow/CaptureFeedbackPreview.h"

#include <QDesktopServices>
#include <QLabel>

#include <QCoro/QCoroTask>

namespace {

// Readies capture buffers and filters in the background. A failure here is
// the same one the first capture then meets and reports, so it is not shown
// twice.
QCoro::Task<> prepareCapture(QPointer<AppDelegate> delegate) {
    try {
        co_await delegate->engine().prepare();
    } catch (const std::exception&) {
    }
}

// What the update controller asks of the rest: busy state, the document
// shown, the editor, the gate and the error presenter.
UpdateController::App updateSideOfShell(AppDelegate& app) {
    const QPointer session(&app.session());
    const QPointer self(&app);
    return {
        [self](bool includingDrag) {
            if (!self) return true;
            if (self->isBusy() || self->capturing().benchmarkRunning() || self->capturing().selecting()) return true;
            EditorSession& editing = self->session();
            if (editing.editor() && editing.editor()->hasAttachedSheet()) return true;
            if (self->supportController.isMade() && self->supportController.get()->showsSheet()) return true;
            return includingDrag && editing.canvas() && editing.canvas()->isDragging();
        },
        [session](const QString& text) {
            if (session) session->controls().status->setText(text);
        },
        [session] {
            if (!session) return;
            session->textEditing().end(true, true);
            if (session->counterNumberTarget && session->canvas()) session->canvas()->setFocus();
        },
        [session]() -> std::shared_ptr<CaptureDocument> {
            return session && session->canvas() ? session->canvas()->document() : nullptr;
        },
        [session] {
            if (session) session->showEditorWindow();
        },
        [self] { return self ? self->preferences().bookmarkedSaveFolder().value_or(QString()) : QString(); },
        [self] { return self ? self->operations.begin() : std::nullopt; },
        [self](const QUuid& token) {
            if (self) self->operations.finish(token);
        },
        [self](const std::exception& error) {
            if (self) self->errors().presentOperationError(error, false, QStringLiteral("update_save"));
        },
        [self] {
            if (self && self->supportController.isMade()) self->supportController.get()->saveDraft();
        },
    };
}

} // namespace

AppDelegate::Services AppDelegate::Services::system() {
    return {std::make_unique<X11CaptureProvider>(), DefaultsStore::standard(), true, &Analytics::shared()};
}

AppDelegate::AppDelegate(Services services)
    : m_provider(std::move(services.provider)), m_analytics(*services.analytics),
      m_clipboard(ClipboardWriter::generalPasteboard()), m_engine(*m_provider),
      m_session(std::make_unique<EditorSession>(
          EditorSession::Shared{commands, m_analytics, m_engine, operations, m_preferences, m_feedback})),
      m_preferences(services.defaults), m_shortcutManager(services.defaults, services.registerGlobally),
      m_targetResolver(*m_provider), m_pasteRehearsal(services.pasteRehearsal) {
    // The engine, then the canvas, its scroll view, the banner and the
    // status line, then the gate, the settings and hot keys, the resolver
    // and the two feedback controllers (members, in declaration order), and
    // last the remaining labels and the counter field; the controllers
    // built on them follow.
    m_session->makeLabels();
    openLink = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    supportController.make = [this] { return makeReportWindow(); };
    makeErrors();
    makeEditor();
    makeCapturing();
    makeSmartCapture();
    makeShell();
    installActions();
    m_session->outside = {
        .captures = m_capturing.get(), .menus = m_shell.get(), .transfers = m_transfer.get(), .errors = m_errors.get()};
}

AppDelegate::~AppDelegate() {
    // The editor asks nothing more of the controllers that go before it.
    m_session->outside = {};
    operations.onChange = nullptr;
    operations.onRefuse = nullptr;
    // The report window leaves the outbox before either goes.
    supportController.set(nullptr);
    m_linearConnection.reset();
    m_shell->feedbackPreview.reset();
    m_smartCapture.reset();
    m_capturing.reset();
    m_transfer.reset();
    m_editorCommands.reset();
    m_session.reset();
    m_shell.reset();
}

void AppDelegate::makeErrors() {
    const QPointer session(m_session.get());
    m_errors = std::make_unique<OperationErrors>(OperationErrors::Parts{
        m_analytics,
        m_feedback,
        m_captureFeedback,
        [session] { return session ? session->controls().status->text() : QString(); },
        [session](const QString& text) {
            if (session) session->controls().status->setText(text);
        },
        [session] { return session ? session->canvas()->document() : nullptr; },
        [session] { return session && session->editor() && session->editor()->isVisible(); },
        [session] {
            if (session) session->refreshEditor();
        },
        m_session->controls().copyFailureBanner,
        m_session->controls().copyFailureLabel,
    });
}

void AppDelegate::makeEditor() {
    const QPointer self(this);
    operations.onChange = [self] {
        if (self) self->m_session->validateMenus();
    };
    operations.onRefuse = [self] {
        if (self && self->m_transfer) self->m_transfer->explainRefusal();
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
                                               if (self) self->m_transfer->copyCanvasImage();
                                           });
}

void AppDelegate::makeCapturing() {
    const QPointer self(this);
    m_capturing = std::make_unique<CaptureController>(CaptureController::Shared{
        .provider = *m_provider,
        .engine = m_engine,
        .gate = operations,
        .preferences = m_preferences,
        .analytics = m_analytics,
        .resolver = m_targetResolver,
        .captureFeedback = m_captureFeedback,
        .feedback = m_feedback,
        .errors = *m_errors,
        .clipboard = m_clipboard,
        .editor = *m_session,
        .benchmarkEditor = *m_transfer,
        .otherWindows =
            [self] {
                QList<QWidget*> windows = self ? self->ownWindows() : QList<QWidget*>();
                if (self) windows.removeAll(self->m_session->editor());
                return windows;
            },
        .showFixture =
            [self] {
                if (self) self->showFixtureWindow();
            },
        .pasteRehearsal = m_pasteRehearsal,
    });
    m_capturing->onBenchmarkChange = [self] {
        if (!self) return;
        if (self->m_shell) self->m_shell->showBenchmarkCancel(self->m_capturing->benchmarkRunning());
        self->m_session->validateMenus();
    };
}

QList<QWidget*> AppDelegate::ownWindows() {
    QList<QWidget*> windows;
    if (m_session->editor()) windows.append(m_session->editor());
    if (m_shell && m_shell->settingsController()) windows.append(m_shell->settingsController());
    if (supportController.isMade()) windows.append(supportController.get()->reportWindow());
    windows.removeAll(nullptr);
    return windows;
}

void AppDelegate::makeSmartCapture() {
    m_smartCapture = std::make_unique<SmartCaptureCommand>(
        SmartCaptureCommand::Shared{
            .provider = *m_provider,
            .gate = operations,
            .preferences = m_preferences,
            .analytics = m_analytics,
            .resolver = m_targetResolver,
            .captureFeedback = m_captureFeedback,
            .feedback = m_feedback,
            .errors = *m_errors,
            .captures = m_capturing->workflow(),
            .owner = *m_capturing,
            .editor = *m_session,
        },
        SmartCaptureController::Services::system(*m_provider, m_providerWorkers));
}

void AppDelegate::performCaptureAction(CaptureAction action, CaptureSource source) {
    if (m_session->editor() && m_session->editor()->hasAttachedSheet()) return;
    switch (action.baseAction()) {
    case CaptureAction::editor:
        m_session->showEditorWindow();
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
    default:
        m_capturing->capture(CaptureMode::window, action, source);
        return;
    }
}

void AppDelegate::makeShell() {
    m_shell = std::make_unique<ShellController>(ShellController::Shared{m_analytics, m_preferences, m_shortcutManager,
                                                                        m_feedback, m_captureFeedback, *m_errors});
    m_shell->updateSide = updateSideOfShell(*this);
    const QPointer self(this);
    const QPointer session(m_session.get());
    ShellController::Outside& outside = m_shell->outside;
    outside.perform = [self](Command command, QObject* sender) {
        if (self) self->commands.perform(command, sender);
    };
    outside.validateMenus = [session] {
        if (session) session->validateMenus();
    };
    outside.canvas = [session] { return session ? session->canvas() : nullptr; };
    outside.editor = [session] { return session ? session->editor() : nullptr; };
    outside.buildEditorWindow = [session] {
        if (session) session->buildEditorWindow();
    };
    outside.showEditor = m_shell->updateSide.showEditor;
    outside.showStatus = m_shell->updateSide.showStatus;
    outside.idle = [session] { return session && session->idle(); };
    outside.benchmarkRunning = [self] { return self && self->m_capturing->benchmarkRunning(); };
    outside.hotKeyPressed = [self](CaptureAction action) {
        if (self) self->hotKeyPressed(action);
    };
    outside.prepareCaptures = [self] {
        if (!self) return;
        self->m_capturing->overlays().prepare();
        prepareCapture(self);
    };
    outside.cancelSelection = [self] {
        if (!self) return;
        self->m_capturing->cancelSelection();
        self->m_smartCapture->cancel();
    };
    outside.startReporting = [self] {
        if (ReportOutbox* outbox = self ? self->reportOutbox.get() : nullptr) outbox->start();
    };
    outside.reportProblem = [self] {
        if (self) self->reportProblem();
    };
    outside.canSendReports = [self] {
        const ReportOutbox* outbox = self ? self->reportOutbox.get() : nullptr;
        return outbox && outbox->endpoints().hasRelay();
    };
    outside.connectLinear = [self] {
        if (self) self->connectLinear();
    };
    outside.keepReportDraft = m_shell->updateSide.keepReportDraft;
    outside.windowDidResize = [session] {
        if (session) session->windowDidResize();
    };
}
