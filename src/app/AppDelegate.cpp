#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/ClipboardWriter.h"
#include "document/CaptureDocument.h"
#include "platform/DefaultsStore.h"
#include "platform/X11CaptureProvider.h"
#include "workflow/CaptureFeedbackPreview.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>

namespace {

CaptureController::Editor editorSideOfCaptures(AppDelegate& app) {
    const QPointer session(&app.session());
    const QPointer self(&app);
    return {
        [session]() -> QWidget* { return session ? session->editor() : nullptr; },
        [self, session] {
            QList<QWidget*> windows = self ? self->ownWindows() : QList<QWidget*>();
            if (session) windows.removeAll(session->editor());
            return windows;
        },
        [session](bool enabled) {
            if (session && session->controls().backendPopup) session->controls().backendPopup->setEnabled(enabled);
        },
        [session] {
            if (session) session->textEditing().end(true, false);
        },
        [session](std::shared_ptr<CaptureDocument> document, const QString& id) {
            if (session) session->setCaptureDocument(std::move(document), id);
        },
        [session](QScreen* screen, double requestedAt, const QString& id, double captureMs) {
            if (!session) return;
            session->centreEditor(screen);
            session->presentEditor(requestedAt, id, captureMs);
        },
        [session] {
            if (session) session->disarmTiming();
        },
        [session] { return session ? session->controls().status->text() : QString(); },
        [session](const QString& text) {
            if (session) session->controls().status->setText(text);
        },
        [self](const QByteArray& png) {
            if (self) self->transfer().writeClipboardPNG(png);
        },
        [session](const QImage& image, std::optional<double> start, const QString& id, double captureMs) {
            if (!session) return;
            session->openInEditor(image, QStringLiteral("fixture"));
            session->presentEditor(start, id, captureMs);
        },
        [session] {
            if (session) session->showEditorWindow();
        },
        [self] {
            if (self) self->shell().showFixtureWindow();
        },
        [self](const SaveFirstPrompt::Question& question, std::function<void()> then) {
            if (self) self->transfer().askBeforeReplacing(question, std::move(then));
        },
    };
}

} // namespace

AppDelegate::Services AppDelegate::Services::system() {
    return {.provider = std::make_unique<X11CaptureProvider>(),
            .defaults = DefaultsStore::standard(),
            .registerGlobally = true,
            .analytics = &Analytics::shared()};
}

AppDelegate::AppDelegate(Services services)
    : m_provider(std::move(services.provider)), m_analytics(*services.analytics), m_engine(*m_provider),
      m_session(std::make_unique<EditorSession>(
          EditorSession::Shared{m_analytics, m_engine, operations, m_preferences, m_feedback})),
      m_preferences(services.defaults), m_shortcutManager(services.defaults, services.registerGlobally),
      m_targetResolver(*m_provider), m_pasteRehearsal(services.pasteRehearsal) {
    // The members come in declaration order: the gate and the action table
    // (public, so first), then the provider, the engine, the editor
    // session's canvas, its scroll view, the banner and the status line,
    // the settings and hot keys, the resolver and the two feedback
    // controllers. Then the remaining labels and the counter field, and the
    // controllers built on them.
    m_session->makeLabels();
    makeErrors();
    makeEditor();
    makeCapturing();
    makeSmartCapture();
    makeShell();
    installActions();
}

AppDelegate::~AppDelegate() {
    operations.onChange = nullptr;
    operations.onRefuse = nullptr;
    // Reporting first: its windows read the engine, the gate, the captures
    // and the shell's Settings window.
    m_reporting.reset();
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
    EditorSession::Outside& outside = m_session->outside;
    outside.perform = [self](const QString& action, QObject* sender) {
        if (self) self->perform(action, sender);
    };
    outside.benchmarkRunning = [self] { return self && self->m_capturing && self->m_capturing->benchmarkRunning(); };
    outside.selecting = [self] { return self && self->m_capturing && self->m_capturing->areaSelection; };
    outside.captureItem = [self](CaptureAction action) {
        return self && self->m_shell ? self->m_shell->captureItem(action) : nullptr;
    };
    outside.menuBar = [self]() -> QMenuBar* { return self && self->m_shell ? self->m_shell->menuBar() : nullptr; };
    outside.menuItems = [self] { return self && self->m_shell ? self->m_shell->menuItems() : QList<QAction*>(); };
    m_session->hooks.hideCopyFailure = [self] {
        if (self) self->m_errors->hideCopyFailure();
    };
    operations.onChange = [self] {
        if (self) self->m_session->validateMenus();
    };
    operations.onRefuse = [self] {
        if (self && self->m_transfer) self->m_transfer->explainRefusal();
    };

    m_editorCommands = std::make_unique<EditorCommands>(*m_session, m_analytics, m_engine);
    m_transfer = std::make_unique<EditorTransfer>(
        *m_session, EditorTransfer::Shared{m_analytics, operations, m_preferences, m_captureFeedback, *m_errors});
    m_transfer->encodedPNG = [self](const CaptureDocument& document) {
        return self && self->m_capturing ? self->m_capturing->workflow().encodedPNG(document) : QByteArray();
    };
    OperationErrors::makeCopyFailureBanner(*m_session->controls().copyFailureBanner,
                                           *m_session->controls().copyFailureLabel, [self] {
                                               if (self) self->m_transfer->copyCanvasImage();
                                           });
}

void AppDelegate::makeCapturing() {
    m_capturing = std::make_unique<CaptureController>(
        CaptureController::Shared{*m_provider, m_engine, operations, m_preferences, m_analytics, m_targetResolver,
                                  m_captureFeedback, m_feedback, *m_errors, ClipboardWriter::generalPasteboard(),
                                  m_pasteRehearsal},
        editorSideOfCaptures(*this));
    const QPointer self(this);
    m_capturing->onBenchmarkChange = [self] {
        if (!self) return;
        if (self->m_shell) self->m_shell->showBenchmarkCancel(self->m_capturing->benchmarkRunning());
        self->m_session->validateMenus();
    };
    capture = [self](CaptureMode mode, CaptureAction action, CaptureSource source) {
        if (self) self->m_capturing->capture(mode, action, source);
    };
}

QList<QWidget*> AppDelegate::ownWindows() {
    QList<QWidget*> windows;
    if (m_session->editor()) windows.append(m_session->editor());
    if (m_shell && m_shell->settingsController()) windows.append(m_shell->settingsController());
    if (m_reporting) windows.append(m_reporting->madeWindow());
    windows.removeAll(nullptr);
    return windows;
}

void AppDelegate::makeSmartCapture() {
    const QPointer self(this);
    m_smartCapture = std::make_unique<SmartCaptureCommand>(
        SmartCaptureCommand::Shared{*m_provider, operations, m_preferences, m_analytics, m_targetResolver,
                                    m_captureFeedback, m_feedback, *m_errors},
        SmartCaptureCommand::Outside{
            [self] { return self && self->m_capturing->benchmarkRunning(); },
            [self] { return self && self->m_session->editor() && self->m_session->editor()->hasAttachedSheet(); },
            [self] { return self ? self->ownWindows() : QList<QWidget*>(); },
            [self] {
                if (self) self->m_session->textEditing().end(true, false);
            },
            [self](CapturedImage captured) { return self->m_capturing->workflow().deliver(std::move(captured)); },
            [self](const QUuid& token) {
                if (self) self->m_capturing->workflow().endOperation(token);
            },
        },
        SmartCaptureController::Services::system(*m_provider, m_providerWorkers));
    startSmartCapture = [self](CaptureSource source) {
        if (self) self->m_smartCapture->start(source);
    };
}

void AppDelegate::perform(const QString& action, QObject* sender) {
    const auto found = actions.find(action);
    if (found != actions.end()) found->second(sender);
}

void AppDelegate::performCaptureAction(CaptureAction action, CaptureSource source) {
    if (m_session->editor() && m_session->editor()->hasAttachedSheet()) return;
    switch (action.baseAction()) {
    case CaptureAction::editor:
        m_session->showEditorWindow();
        return;
    case CaptureAction::smart:
        if (startSmartCapture) startSmartCapture(source);
        return;
    case CaptureAction::full:
        if (capture) capture(CaptureMode::full, action, source);
        return;
    case CaptureAction::area:
        if (capture) capture(CaptureMode::area, action, source);
        return;
    default:
        if (capture) capture(CaptureMode::window, action, source);
        return;
    }
}

void AppDelegate::makeShell() {
    m_reporting = std::make_unique<ReportingController>(ReportingController::Shared{.analytics = m_analytics,
                                                                                    .preferences = m_preferences,
                                                                                    .engine = m_engine,
                                                                                    .provider = *m_provider,
                                                                                    .operations = operations,
                                                                                    .captures = *m_capturing});
    m_shell = std::make_unique<ShellController>(
        ShellController::Shared{.analytics = m_analytics,
                                .preferences = m_preferences,
                                .shortcuts = m_shortcutManager,
                                .feedback = m_feedback,
                                .captureFeedback = m_captureFeedback,
                                .errors = *m_errors,
                                .operations = operations},
        ShellController::Sides{.editor = *m_session, .captures = *m_capturing, .reporting = *m_reporting});
    m_reporting->window.make = [this] { return m_reporting->makeWindow(*m_shell); };
    const QPointer self(this);
    m_shell->hooks = {
        .perform =
            [self](const QString& action, QObject* sender) {
                if (self) self->perform(action, sender);
            },
        .hotKeyPressed =
            [self](CaptureAction action) {
                if (self) self->performCaptureAction(action, CaptureSource::globalShortcut);
            },
        .cancelSelection =
            [self] {
                if (!self) return;
                if (self->m_capturing->areaSelection) self->m_capturing->areaSelection->cancel();
                self->m_smartCapture->cancel();
            },
    };
}
