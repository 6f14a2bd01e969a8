#include "app/modes/LaunchModes.h"

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/TerminationSignals.h"
#include "app/checks/ApplicationChecks.h"
#include "app/modes/AreaPreview.h"
#include "app/modes/PasteRehearsal.h"
#include "base/Sleep.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"
#include "selftest/FixtureView.h"
#include "selftest/ReportingVerification.h"
#include "selftest/SelfTests.h"
#include "workflow/CaptureFeedbackPreview.h"
#include "workflow/FeedbackPreviewMode.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <cstdio>

#include <functional>
#include <memory>

namespace {

// What a preview run keeps beside its delegate, which it outlives by nothing:
// all of it goes when the application quits.
struct PreviewRun {
    // The privacy preview's Settings window, which the delegate holds, is
    // made over these: they go after it.
    std::unique_ptr<Preferences> privacyPreferences;
    std::unique_ptr<HotkeyManager> privacyHotkeys;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<CaptureFeedbackController> feedback;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<AreaSelectionSession> areaPreview;
};

PreviewRun& keepUntilQuit() {
    auto* run = new PreviewRun;
    new TerminationSignals([] { QCoreApplication::quit(); }, qApp, TerminationSignals::Ending::withinBound);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [run] {
        if (run->delegate) run->delegate->shutdown();
        delete run;
    });
    return *run;
}

QCoro::Task<> verifyAnalytics() {
    try {
        co_await Analytics::runValidation(FixtureView::renderImage(), analyticsVerificationService());
    } catch (const std::exception&) {
        SelfTests::exitWithFailureLine(*failurePrefix(LaunchMode::analyticsVerify) + SelfTests::currentErrorText());
    }
    QCoreApplication::quit();
}

// An item of the preview's tray menu, named as the tests find it.
void addPreviewItem(QMenu& menu, const QString& title, const QString& name, std::function<void()> step) {
    QAction* item = menu.addAction(title);
    item->setObjectName(name);
    QObject::connect(item, &QAction::triggered, &menu, std::move(step));
}

void runFeedbackPreview() {
    PreviewRun& run = keepUntilQuit();
    run.delegate = std::make_unique<AppDelegate>();
    AppDelegate& delegate = *run.delegate;
    delegate.shell().buildMenus();
    run.feedback = std::make_unique<CaptureFeedbackController>(std::function<double()>{}, feedbackPreviewServices());
    if (QSystemTrayIcon* tray = delegate.shell().statusItem())
        run.feedback->attach(*tray, tray->icon().pixmap(22).toImage());
    run.menu = std::make_unique<QMenu>();
    // The run's own items, which no other menu offers, run their step
    // straight away.
    addPreviewItem(*run.menu, QStringLiteral("Preview Copied"), QStringLiteral("previewCopied"), [&delegate] {
        if (delegate.shell().feedbackPreview) delegate.shell().feedbackPreview->copied();
    });
    addPreviewItem(*run.menu, QStringLiteral("Preview Captured"), QStringLiteral("previewCaptured"), [&delegate] {
        if (delegate.shell().feedbackPreview) delegate.shell().feedbackPreview->captured();
    });
    run.menu->addSeparator();
    run.menu->addAction(delegate.shell().menuItem(QStringLiteral("Quit Preview"), Command::quit, QStringLiteral("q")));
    if (QSystemTrayIcon* tray = delegate.shell().statusItem()) tray->setContextMenu(run.menu.get());
    delegate.shell().feedbackPreview = runFeedbackPreview(*run.feedback);
}

// Reports of a preview or rehearsal run stay in a temporary folder of their
// own, away from the user's.
void usePreviewOutbox(AppDelegate& delegate) {
    delegate.reporting().outbox.make = [] { return std::make_unique<ReportOutbox>(ReportOutbox::previewFolder()); };
}

// An emptied suite of its own, so every run starts from the registered defaults.
std::shared_ptr<DefaultsStore> emptiedSuite(const QString& name) {
    DefaultsStore::removeSuite(name);
    return DefaultsStore::suite(name);
}

void runUIPreview(const QStringList& arguments) {
    PreviewRun& run = keepUntilQuit();
    const std::shared_ptr<DefaultsStore> suite = emptiedSuite(QStringLiteral("local.vantrel.ui.preview"));
    HotkeyManager(suite, false).save(HotkeyManager::defaultBindings());
    AppDelegate::Services services = AppDelegate::Services::system();
    services.defaults = suite;
    services.registerGlobally = false;
    run.delegate = std::make_unique<AppDelegate>(std::move(services));
    AppDelegate& delegate = *run.delegate;
    usePreviewOutbox(delegate);
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.shortcutManager().loadBindings();
    // Every copy of the run lands in this file instead of the clipboard.
    const QString copies = AppPaths::temporaryDirectory() + QStringLiteral("/Vantrel-ui-preview.png");
    delegate.capturing().clipboard().divert([copies](const QByteArray& png) { AtomicFile::write(copies, png); });
    if (arguments.contains(QStringLiteral("--light"))) delegate.preferences().setAppearanceMode(AppAppearance::light);
    if (arguments.contains(QStringLiteral("--dark"))) delegate.preferences().setAppearanceMode(AppAppearance::dark);
    AppAppearance::apply(delegate.preferences().appearanceMode());
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().openTestImage();
    delegate.session().showEditorWindow();
    if (arguments.contains(QStringLiteral("--settings-preview"))) delegate.shell().showSettings();
    if (arguments.contains(QStringLiteral("--copy-failure-preview")))
        delegate.transfer().exports().installSimulatedCopyRefusal();
    if (arguments.contains(QStringLiteral("--area-preview"))) {
        QPointer<AppDelegate> self(&delegate);
        run.areaPreview =
            AreaPreview::start(FixtureView::renderImage(), arguments.contains(QStringLiteral("--guides-preview")),
                               [self](const QString& status) {
                                   if (self) self->session().setStatus(status);
                               });
    }
    if (arguments.contains(QStringLiteral("--privacy-preview"))) {
        const std::shared_ptr<DefaultsStore> privacy =
            DefaultsStore::suite(QStringLiteral("local.vantrel.privacy.preview"));
        run.privacyPreferences = std::make_unique<Preferences>(privacy);
        run.privacyHotkeys = std::make_unique<HotkeyManager>(privacy);
        // It takes the place of the Settings window shown before, which goes
        // first; "Settings…" then shows this one.
        delegate.shell().replaceSettingsController(
            std::make_unique<SettingsController>(*run.privacyPreferences, *run.privacyHotkeys, Analytics::shared(),
                                                 delegate.accessibility(), delegate.shell().unavailableChoices()));
        delegate.shell().settingsController()->selectPage(SettingsController::privacy);
        delegate.shell().settingsController()->show();
    }
}

// The suite is ready before the delegate's hot keys read it.
void runPasteRehearsal() {
    PreviewRun& run = keepUntilQuit();
    AppDelegate::Services services = AppDelegate::Services::system();
    services.defaults = PasteRehearsal::preparedSuite();
    services.pasteRehearsal = true;
    run.delegate = std::make_unique<AppDelegate>(std::move(services));
    usePreviewOutbox(*run.delegate);
    PasteRehearsal::start(*run.delegate);
}

// The argument after the first "--smart-capture-target-verify" that has one.
std::optional<QString> smartCaptureTarget(const QStringList& arguments) {
    const qsizetype flag = arguments.indexOf(QStringLiteral("--smart-capture-target-verify"));
    if (flag < 0 || flag + 1 >= arguments.size()) return std::nullopt;
    return arguments[flag + 1];
}

// Smart Capture of the live test screen, over settings of its own; a
// confirmed crop goes to a file in the private temporary folder instead of
// the clipboard. Stays up.
QCoro::Task<> startSmartRehearsal(AppDelegate* delegate) {
    delegate->shell().showFixtureWindow();
    // Frozen once the window manager has shown it.
    for (int poll = 0;
         poll < 250 && delegate->shell().fixture() &&
         !(delegate->shell().fixture()->windowHandle() && delegate->shell().fixture()->windowHandle()->isExposed());
         ++poll)
        co_await sleepFor(delegate, std::chrono::milliseconds(20));
    if (!delegate->shell().fixture()) co_return;
    const QWidget& fixture = *delegate->shell().fixture();
    const WindowSource source{quint32(fixture.winId()), qint32(QCoreApplication::applicationPid()),
                              QStringLiteral("Synthetic fixture"),
                              CropRect::fromQRectF(QRectF(fixture.mapToGlobal(QPoint(0, 0)), fixture.size()))};
    // A refusal shows nothing on the screen; whoever started the run reads why.
    if (!delegate->smartCapture().startOn(source))
        std::fputs(qPrintable(QStringLiteral("Vantrel: ") + SelfTests::smartCaptureRefusedMessage + u'\n'), stderr);
}

void runSmartRehearsal() {
    PreviewRun& run = keepUntilQuit();
    AppDelegate::Services services = AppDelegate::Services::system();
    services.defaults = emptiedSuite(QStringLiteral("local.vantrel.smart.rehearsal"));
    services.registerGlobally = false;
    run.delegate = std::make_unique<AppDelegate>(std::move(services));
    AppDelegate& delegate = *run.delegate;
    usePreviewOutbox(delegate);
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.preferences().setAutoOpen(true);
    delegate.preferences().setCaptureOutput(CaptureOutput::clipboard);
    const QString copies = AppPaths::temporaryDirectory() + QStringLiteral("/Vantrel-smart-rehearsal.png");
    delegate.capturing().clipboard().divert([copies](const QByteArray& png) { AtomicFile::write(copies, png); });
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    startSmartRehearsal(&delegate);
}

} // namespace

void runLaunchMode(LaunchMode mode, const QStringList& arguments) {
    switch (mode) {
    case LaunchMode::smartCaptureLiveVerify:
        SelfTests::runSmartCaptureLiveVerify(smartCaptureTarget(arguments));
        return;
    case LaunchMode::smartCaptureCheck:
        runSmartRehearsal();
        return;
    case LaunchMode::pasteBackCheck:
        runPasteRehearsal();
        return;
    case LaunchMode::selfCaptureVerify:
        SelfTests::runSelfCaptureVerify();
        return;
    case LaunchMode::analyticsVerify:
        verifyAnalytics();
        return;
    case LaunchMode::reportingVerify:
        SelfTests::runReportingVerify(arguments, reportingVerificationEndpoints());
        return;
    case LaunchMode::selfTest:
        // The checks' delegates never capture and register no hot key.
        SelfTests::runSelfTest(SelfTests::applicationPlan([](std::shared_ptr<DefaultsStore> defaults) {
            return std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                                                       .defaults = std::move(defaults),
                                                                       .registerGlobally = false,
                                                                       .analytics = &Analytics::shared()});
        }));
        return;
    case LaunchMode::feedbackPreview:
        runFeedbackPreview();
        return;
    case LaunchMode::uiPreview:
        runUIPreview(arguments);
        return;
    }
}
