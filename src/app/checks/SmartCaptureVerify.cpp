/*
 * Runs Smart Capture on a real X11 window and compares what comes out with the frozen picture.
 * runSmartCaptureLiveVerify sets up a delegate on a temporary settings suite, awaits
 * verifySmartCaptureLive, then reports and ends the application. The capture is aimed either at a
 * named application's window or at the editor showing a test image. Each stage is polled for a
 * limited time, and running out of time raises no error by itself: the check after the loop
 * decides.
 */
#include "app/checks/ApplicationChecks.h"

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/LaunchMode.h"
#include "base/Sleep.h"
#include "canvas/CanvasView.h"
#include "cropcanvas/CropCanvas.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "editor/EditorWindow.h"
#include "platform/DefaultsStore.h"
#include "platform/X11CaptureProvider.h"
#include "selftest/CheckValues.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>

namespace SelfTests {

namespace {

using namespace std::chrono_literals;

// A running application known by identifier: the file name of its
// executable, or the class of one of its windows.
std::optional<RunningApplication> runningApplication(const CaptureProvider& provider, const QString& identifier) {
    // Windows are searched first because only they carry a class name. The application list then
    // catches a program with no matching window. Both comparisons are exact, including case.
    const ShareableContent content = provider.shareableContent({true, true, true});
    for (const ShareableWindow& window : content.windows)
        if (window.owningApplication &&
            (window.className == identifier || window.owningApplication->executableName() == identifier))
            return window.owningApplication;
    for (const RunningApplication& application : content.applications)
        if (application.executableName() == identifier) return application;
    return std::nullopt;
}

// Opens Smart Capture on the target's front window, admitted as every capture is.
void presentOnTarget(AppDelegate& app, const QString& target) {
    // The target must pass the inspection test before it is looked up. A refused name and one that
    // is not running end in the same error.
    const std::optional<RunningApplication> application =
        AXReader::isInspectableBundle(target) ? runningApplication(app.provider(), target) : std::nullopt;
    if (!application) throw LabError(QStringLiteral("Requested test app is unavailable or restricted."));
    const WindowCandidate window = WindowTargetResolver::resolveWindow(app.provider(), application, std::nullopt);
    const QString name = application->executableName();
    const WindowSource source{window.id, window.pid, name.isEmpty() ? QStringLiteral("Window") : name,
                              CropRect::fromQRectF(window.bounds)};
    if (!app.smartCapture().startOn(source)) throw LabError(smartCaptureRefusedMessage);
}

} // namespace

QCoro::Task<> verifySmartCaptureLive(AppDelegate& app, std::optional<QString> target) {
    Preferences& preferences = app.preferences();
    preferences.setExperimentalSmartCapture(true);
    // Clipboard only, and the divert below hands the picture to this check.
    preferences.setCaptureOutput(CaptureOutput::clipboard);
    preferences.setAutoOpen(!target);
    auto copied = std::make_shared<std::optional<QByteArray>>();
    app.capturing().clipboard().divert([copied](const QByteArray& png) { *copied = png; });
    app.shell().buildMenus();
    app.session().buildEditorWindow();

    if (target) {
        presentOnTarget(app, *target);
    } else {
        app.session().openTestImage();
        app.session().showEditorWindow();
        // The window manager gives it the front in its own time.
        for (int poll = 0; poll < 100 && !app.session().editor()->isActiveWindow(); ++poll)
            co_await sleepFor(nullptr, 50ms);
        co_await sleepFor(nullptr, 250ms);
        // Takes the ordinary capture action, which has to find the active window itself, whereas a
        // named target goes straight to startOn.
        app.performCaptureAction(CaptureAction::smart);
    }

    const auto presented = [&app] {
        return app.smartCapture().controller() && app.smartCapture().controller()->window()->isVisible();
    };
    // Waits up to ten seconds, but stops early once the application is idle, since a capture that
    // has ended will show no window.
    for (int poll = 0; poll < 100 && !presented() && app.isBusy(); ++poll)
        co_await sleepFor(nullptr, 100ms);
    if (!presented()) throw LabError(QStringLiteral("Active-window Smart Capture did not present a frozen source."));

    SmartCaptureController& controller = *app.smartCapture().controller();
    // The count is of all proposals, the tree's read after the window showed too.
    for (int poll = 0; poll < 100 && controller.readingTree(); ++poll)
        co_await sleepFor(nullptr, 50ms);
    CropCanvas& canvas = *controller.canvas();
    // A copy of its own, so the comparisons after the commit need neither the canvas nor the
    // controller.
    const QImage frozen = canvas.image();
    // Candidates are required only for the application's own editor; a named target may offer
    // none.
    expect([&] { return frozen.width() > 500 && (target || !canvas.candidates().isEmpty()); },
           QStringLiteral("Automatic capture must load source pixels and local candidates without a picker"));
    printLine(QStringLiteral("SMART_CAPTURE_CANDIDATES: %1; screenshot remains in memory; clipboard sink is isolated")
                  .arg(canvas.candidates().size()));

    // Integer division sets the expected size. A frame of 1000 by 700 gives a crop at (250, 175)
    // measuring 333 by 233, and the copy is compared with the same w / 3 and h / 3.
    const int w = frozen.width(), h = frozen.height();
    canvas.selection.select(canvas.candidates(), false, {double(w / 4), double(h / 4), double(w / 3), double(h / 3)});
    // The selection was made with candidates present and may have snapped, so the exact rectangle
    // is asked for before committing.
    controller.exact();
    controller.commitSelection();
    for (int poll = 0; poll < 50 && app.isBusy(); ++poll)
        co_await sleepFor(nullptr, 50ms);

    const std::shared_ptr<CaptureDocument> document = app.session().canvas()->document();
    if (!document || !copied->has_value())
        throw LabError(QStringLiteral("Confirmed active-window selection did not reach output."));
    const QImage copy = ImageBudget::decodeImage(**copied);
    expect([&] { return copy.size() == QSize(w / 3, h / 3); },
           QStringLiteral("Active-window exact selection must copy the chosen native pixels"));
    expect([&] { return document->originalImage().size() == frozen.size(); },
           QStringLiteral("Active-window capture must preserve the entire frozen original"));
    // Undoes the crop only after the original's size is checked, then the visible image must be w
    // wide again.
    document->resetCrop();
    expect([&] { return document->image().width() == w && !app.isBusy(); },
           QStringLiteral("Reset Crop must recover the whole active window and release capture gate"));
    printLine(QStringLiteral(
        "SMART_CAPTURE_LIVE: automatic active window, candidates, exact correction, output and original recovery "
        "passed"));
    if (app.session().editor()) app.session().editor()->close();
    if (QSystemTrayIcon* tray = app.shell().statusItem()) tray->hide();
}

QCoro::Task<> runSmartCaptureLiveVerify(std::optional<QString> target) {
    // The run's own settings, gone when it ends either way.
    const QString suite = QStringLiteral("local.vantrel.smart.live.") + uuidText();
    // The delegate lives until the application quits.
    auto* app = new AppDelegate(AppDelegate::Services{.provider = std::make_unique<X11CaptureProvider>(),
                                                      .defaults = DefaultsStore::suite(suite),
                                                      .registerGlobally = false,
                                                      .analytics = &Analytics::shared()});
    try {
        co_await verifySmartCaptureLive(*app, std::move(target));
    } catch (const std::exception&) {
        // The text is taken inside the handler, while the exception is still current. The suite is
        // removed on this path as well, before the exit call, which must not return or the passed
        // line would follow.
        const QString line = *failurePrefix(LaunchMode::smartCaptureLiveVerify) + currentErrorText();
        DefaultsStore::removeSuite(suite);
        exitWithFailureLine(line);
    }
    DefaultsStore::removeSuite(suite);
    printLine(QStringLiteral("SMART_CAPTURE_LIVE_PASSED"));
    // Connected before quit is called, because the signal is sent as the event loop ends and is
    // the only place the delegate is shut down and deleted.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [app] {
        app->shutdown();
        delete app;
    });
    QCoreApplication::quit();
}

} // namespace SelfTests
