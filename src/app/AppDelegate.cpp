#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "app/FileReveal.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/ClipboardWriter.h"
#include "document/CaptureDocument.h"
#include "platform/DefaultsStore.h"
#include "platform/X11CaptureProvider.h"
#include "workflow/CaptureFeedbackPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>

AppDelegate::Services AppDelegate::Services::system() {
    return {std::make_unique<X11CaptureProvider>(), DefaultsStore::standard(), true, &Analytics::shared()};
}

AppDelegate::AppDelegate(Services services)
    : m_provider(std::move(services.provider)), m_analytics(*services.analytics), m_engine(*m_provider),
      m_session(std::make_unique<EditorSession>(
          EditorSession::Shared{m_analytics, m_engine, operations, m_preferences, m_feedback})),
      m_preferences(services.defaults), m_shortcutManager(services.defaults, services.registerGlobally),
      m_targetResolver(*m_provider), m_pasteRehearsal(services.pasteRehearsal) {
    // The engine, then the canvas, its scroll view, the banner and the
    // status line, then the gate, the settings and hot keys, the resolver
    // and the two feedback controllers (members, in declaration order), and
    // last the remaining labels and the counter field; the controllers
    // built on them follow.
    m_session->makeLabels();
    revealFile = &FileReveal::reveal;
    makeErrors();
    makeEditor();
    makeCapturing();
    installActions();
    updates.make = [this] {
        // A plain notice the user dismisses, not an error: one window, brought
        // forward again by a later check.
        auto show = [this, notice = QPointer<QMessageBox>()](const QString& message) mutable {
            m_session->controls().status->setText(message);
            if (!notice) {
                notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), message,
                                         QMessageBox::Ok, m_session->editor());
                notice->setObjectName(QStringLiteral("updateNotice"));
                notice->setAttribute(Qt::WA_DeleteOnClose);
            }
            notice->show();
            notice->raise();
            notice->activateWindow();
        };
        return std::make_unique<UpdateController>(*this, std::make_unique<NullUpdater>(std::move(show)));
    };
}

AppDelegate::~AppDelegate() {
    operations.onChange = nullptr;
    feedbackPreview.reset();
    m_capturing.reset();
    m_transfer.reset();
    m_editorCommands.reset();
    m_session.reset();
    delete m_fixture;
    delete m_statusItem;
    // What no window took is still ours.
    delete m_menuBar;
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
    outside.captureItem = [self](CaptureAction action) { return self ? self->captureItem(action) : nullptr; };
    outside.menuBar = [self]() -> QMenuBar* { return self ? self->m_menuBar.data() : nullptr; };
    outside.menuItems = [self] { return self ? self->menuItems() : QList<QAction*>(); };
    m_session->hooks.hideCopyFailure = [self] {
        if (self) self->m_errors->hideCopyFailure();
    };
    operations.onChange = [self] {
        if (self) self->m_session->validateMenus();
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

CaptureController::Editor AppDelegate::editorSideOfCaptures() {
    const QPointer session(m_session.get());
    const QPointer self(this);
    return {
        [session]() -> QWidget* { return session ? session->editor() : nullptr; },
        [self] {
            QList<QWidget*> windows;
            if (self && self->m_settingsController) windows.append(self->m_settingsController.get());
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
            if (self) self->m_transfer->writeClipboardPNG(png);
        },
        [session](const QImage& image, double start, const QString& id, double captureMs) {
            if (!session) return;
            session->openInEditor(image, QStringLiteral("fixture"));
            session->presentEditor(start, id, captureMs);
        },
        [session] {
            if (session) session->showEditorWindow();
        },
        [self] {
            if (self) self->showFixtureWindow();
        },
    };
}

void AppDelegate::makeCapturing() {
    m_capturing = std::make_unique<CaptureController>(
        CaptureController::Shared{*m_provider, m_engine, operations, m_preferences, m_analytics, m_targetResolver,
                                  m_captureFeedback, m_feedback, *m_errors, ClipboardWriter::generalPasteboard(),
                                  m_pasteRehearsal},
        editorSideOfCaptures());
    const QPointer self(this);
    m_capturing->onBenchmarkChange = [self] {
        if (!self) return;
        // The main menu lives in the editor window, which a benchmark keeps
        // hiding: while a run is active its cancel command is in the tray too.
        if (self->m_statusMenu) {
            const bool running = self->m_capturing->benchmarkRunning();
            for (QAction* item : self->m_statusMenu->actions())
                if (item->objectName() == u"stopBenchmark") item->setVisible(running);
        }
        self->m_session->validateMenus();
    };
    capture = [self](CaptureMode mode, CaptureAction action) {
        if (self) self->m_capturing->capture(mode, action);
    };
}

void AppDelegate::perform(const QString& action, QObject* sender) {
    const auto found = actions.find(action);
    if (found != actions.end()) found->second(sender);
}

void AppDelegate::performCaptureAction(CaptureAction action) {
    if (m_session->editor() && m_session->editor()->hasAttachedSheet()) return;
    switch (action.baseAction()) {
    case CaptureAction::editor:
        m_session->showEditorWindow();
        return;
    case CaptureAction::smart:
        if (startSmartCapture) startSmartCapture();
        return;
    case CaptureAction::full:
        if (capture) capture(CaptureMode::full, action);
        return;
    case CaptureAction::area:
        if (capture) capture(CaptureMode::area, action);
        return;
    default:
        if (capture) capture(CaptureMode::window, action);
        return;
    }
}

void AppDelegate::showSettings() {
    if (!m_session->idle()) return;
    if (!m_settingsController) {
        m_settingsController = std::make_unique<SettingsController>(m_preferences, m_shortcutManager, m_analytics);
        shareWindowShortcuts(*m_settingsController);
    }
    const QPointer self(this);
    m_settingsController->onExperimentalChange = [self] {
        if (self) self->applySmartCaptureSetting();
    };
    m_settingsController->onPreviewFeedback = [self] {
        if (self)
            self->m_captureFeedback.acknowledge(CaptureAcknowledgement::copied, self->m_preferences.notchFeedback());
    };
    m_settingsController->onReport = [self] {
        if (self) self->reportProblem();
    };
    m_analytics.track(AnalyticsEvent::settings);
    m_settingsController->refreshLoginStatus();
    m_settingsController->show();
    m_settingsController->raise();
    m_settingsController->activateWindow();
}

void AppDelegate::applySmartCaptureSetting() {
    const bool on = m_preferences.experimentalSmartCapture();
    // One item serves the main menu, the tray menu and the toolbar's menu.
    if (QAction* item = captureItem(CaptureAction::smart)) item->setVisible(on);
    QSet<CaptureAction> enabled(CaptureAction::allCases().begin(), CaptureAction::allCases().end());
    if (!on) enabled.remove(CaptureAction::smart);
    m_shortcutManager.setEnabledActions(enabled);
}
