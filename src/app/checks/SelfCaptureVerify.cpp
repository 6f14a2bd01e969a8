/*
 * Verifies self-capture on a live X11 display: a green window is put up with a small red panel
 * over its centre, captures are made through the real provider, and the pixel at that centre tells
 * which windows were included. The engine is tried by itself first, and the image and marker
 * colour it finds become the reference for the workflow stages. Those stages share one delegate
 * and run in a fixed order, since each starts from the window and document left by the one before.
 * The outer task turns the result into a printed line and the end of the process.
 */
#include "app/checks/ApplicationChecks.h"

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "base/Sleep.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureWindowPolicy.h"
#include "capture/OwnWindows.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "capture/WindowTargetResolver.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/ScreenAccess.h"
#include "platform/ScreenSpace.h"
#include "platform/WindowFront.h"
#include "platform/X11CaptureProvider.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/FeedbackController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace SelfTests {

namespace {

using namespace std::chrono_literals;

// Green leads red by 0.56 and blue by 0.32, far above the 0.15 margin verifyEngine asks for, so a
// moderate colour shift on the display does no harm.
const QColor productGreen = QColor::fromRgbF(0.17f, 0.73f, 0.41f);

// A point outside the image counts as a mismatch. The tolerance of 0.04 per channel is about 10
// steps of 255, enough for small rounding or colour conversion differences.
bool pixelMatches(const QImage& image, const QColor& reference, QPointF point) {
    const int x = int(point.x()), y = int(point.y());
    if (!image.rect().contains(x, y)) return false;
    const QColor colour = srgbPixel(image, x, y);
    return std::abs(colour.redF() - reference.redF()) < 0.04 && std::abs(colour.greenF() - reference.greenF()) < 0.04 &&
           std::abs(colour.blueF() - reference.blueF()) < 0.04;
}

// Filling with the palette's Window colour gives one flat surface, so any pixel sampled inside the
// window has the same expected colour.
std::unique_ptr<QWidget> solidWindow(const QColor& colour, const QRect& rect, Qt::WindowFlags flags) {
    auto window = std::make_unique<QWidget>(nullptr, flags);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setGeometry(rect);
    return window;
}

// Waits up to 5 s, re-checking every 20 ms; the wait's outcome is one check.
template <typename Condition>
QCoro::Task<> coordinatorWait(Condition condition) {
    // The condition is copied into the coroutine's frame, but what it captures by reference
    // belongs to the caller, who must await this task at once. The final check evaluates the
    // condition again, so a timeout shows up as a failed check and not as an endless wait.
    const double start = Clock::systemUptime();
    while (!condition() && Clock::systemUptime() - start < 5.0)
        co_await sleepFor(nullptr, 20ms);
    expect(condition, QStringLiteral("Native capture coordinator did not reach its expected state"));
}

// The second delegate the workflows run on, over a private settings suite.
struct VerifyDelegate {
    // Uses a provider of its own, separate from the one verifyEngine creates, so the workflow
    // stages start without any state from the engine stage.
    VerifyDelegate()
        : delegate(AppDelegate::Services{.provider = std::make_unique<X11CaptureProvider>(),
                                         .defaults = DefaultsStore::suite(suite),
                                         .registerGlobally = false,
                                         .analytics = &Analytics::shared()}) {}
    ~VerifyDelegate() {
        // A stage that throws can leave a selection open, so that is ended before the feedback and
        // editor windows are closed.
        delegate.capturing().cancelSelection();
        delegate.captureFeedback().reset(true);
        delegate.feedback().close();
        if (delegate.session().editor()) delegate.session().editor()->close();
        DefaultsStore::removeSuite(suite);
    }

    // Must stay ahead of delegate: members are initialised in declaration order, and the
    // constructor opens the store by this name.
    const QString suite = QStringLiteral("local.vantrel.self-capture.tests.") + uuidText();
    AppDelegate delegate;
};

// What the engine's own captures found: the product window's image and the
// colour of its marker there.
struct EngineFindings {
    QImage windowImage;
    QColor marker;
};

// The engine alone: the product window resolved and captured, and the policy
// keeping it in a capture only while it is asked for.
QCoro::Task<EngineFindings> verifyEngine(const QWidget& product, QScreen& screen, QPointF centrePixel) {
    X11CaptureProvider provider;
    // The window manager activates in its own time.
    const double asked = Clock::systemUptime();
    // Gives up after two seconds without an error of its own; the includesOwnWindows() check below
    // then reports that we never came to the front.
    while (Clock::systemUptime() - asked < 2.0 &&
           (!provider.frontmostApplication() ||
            provider.frontmostApplication()->processID != CaptureWindowPolicy::ownProcessID()))
        co_await sleepFor(nullptr, 20ms);
    const std::optional<RunningApplication> frontmost = provider.frontmostApplication();
    // An unknown frontmost application is passed on as no process, which admits none of our
    // windows. Only the product window is listed, so the red panel stays out of captures made
    // under this policy.
    const CaptureWindowPolicy policy(frontmost ? std::optional(frontmost->processID) : std::nullopt,
                                     CaptureWindowPolicy::ownProcessID(),
                                     {CaptureWindowPolicy::OwnWindow::of(product)});
    expect([&] { return policy.includesOwnWindows(); }, QStringLiteral("Verification app did not become frontmost"));

    const WindowTargetResolver resolver(provider);
    // The policy is used twice: to decide whether our process may be the target, and to limit
    // which of its windows may be chosen.
    const WindowCandidate window = WindowTargetResolver::resolveWindow(
        provider, resolver.targetApplication(frontmost, policy.includesOwnWindows()), policy.includedOwnWindowIDs);
    expect([&] { return window.id == quint32(product.winId()); },
           QStringLiteral("Active-window resolution missed Vantrel's own product window"));

    CaptureEngine engine(provider);
    const QImage windowImage = co_await engine.captureWindow(window.id, true);
    // The marker is measured from the capture, not taken from productGreen, so later comparisons
    // allow for the way this display renders the colour. The red panel covers this spot on screen,
    // so a green reading also shows that the window was captured without it.
    const QColor marker = srgbPixel(windowImage, windowImage.width() / 2, windowImage.height() / 2);
    expect([&] { return marker.greenF() - marker.redF() > 0.15 && marker.greenF() - marker.blueF() > 0.15; },
           QStringLiteral("Own-window capture did not contain the synthetic green marker"));
    // Three display captures follow on the same engine: without our windows, with them, and
    // without them again. The last repeats the first to show that nothing from the middle one was
    // remembered.
    const QImage ordinary = co_await engine.captureDisplay(screen, true, CaptureWindowPolicy::none());
    expect([&] { return !pixelMatches(ordinary, marker, centrePixel); },
           QStringLiteral("Ordinary capture unexpectedly included Vantrel"));
    // The centre lies under the red panel, so a match proves two things at once: the product
    // window is in and the panel is out.
    const QImage own = co_await engine.captureDisplay(screen, true, policy);
    expect([&] { return pixelMatches(own, marker, centrePixel); },
           QStringLiteral("Area/full-screen self-capture omitted Vantrel or included the transient red overlay"));
    const QImage after = co_await engine.captureDisplay(screen, true, CaptureWindowPolicy::none());
    expect([&] { return !pixelMatches(after, marker, centrePixel); },
           QStringLiteral("Self-capture exceptions leaked into the next ordinary capture"));
    co_return EngineFindings{windowImage, marker};
}

// A delegate over that provider with the product window in the editor's
// place, no copy, no editor after a capture, and the captured window as its
// document.
void prepareDelegate(AppDelegate& delegate, QWidget& product, const QImage& windowImage) {
    Preferences& preferences = delegate.preferences();
    preferences.setAutoCopy(false);
    preferences.setAutoOpen(false);
    preferences.setNotchFeedback(false);
    preferences.setTrimShadow(true);
    // The menus first: the editor window's controls carry their actions.
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    // Makes the product window stand where the editor would, so the workflow's hiding and keeping
    // of the editor can be watched on it. It follows buildEditorWindow() so that this is the last
    // window named as editor.
    delegate.windows().setEditor(&product);
    // Gives the canvas a document from the start, as later stages read through document()
    // directly.
    delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(windowImage, 1.0));
}

QCoro::Task<> verifyWindowCapture(AppDelegate& delegate, const QWidget& product, const EngineFindings& found) {
    // The wait below depends on capture() having entered the gate by the time it returns;
    // otherwise it would end at once with the old document still in place.
    delegate.capturing().workflow().capture({CaptureMode::window, {}});
    co_await coordinatorWait([&] { return !delegate.isBusy(); });
    expect(
        [&] {
            // With auto-open off the product window must stay hidden afterwards, while the picture
            // must still show it: it was captured first and hidden later.
            const QImage& image = delegate.session().canvas()->document()->image();
            return image.width() == found.windowImage.width() &&
                   pixelMatches(image, found.marker,
                                QPointF(found.windowImage.width() / 2, found.windowImage.height() / 2)) &&
                   !product.isVisible();
        },
        QStringLiteral("Coordinator hid its own window before capture or ignored auto-open off"));
}

QCoro::Task<> verifyAreaCancellation(AppDelegate& delegate, QWidget& product) {
    // Fetches the document anew on every call, so the comparison after the cancel reads the
    // present document and not a pointer saved earlier.
    const auto document = [&delegate] { return delegate.session().canvas()->document(); };
    delegate.captureFeedback().reset(true);
    // The window capture stage left the product window hidden, so it is brought back, and the
    // pause gives the window manager time to act.
    WindowFront::present(product);
    co_await sleepFor(nullptr, 100ms);
    const QUuid kept = document()->id();
    delegate.capturing().workflow().capture({CaptureMode::area, {}});
    // Also ends when the workflow is no longer busy, so a capture that failed to start does not
    // use up the whole five seconds. The next check tells the two outcomes apart.
    co_await coordinatorWait([&] { return delegate.capturing().selecting() || !delegate.isBusy(); });
    expect([&] { return delegate.capturing().selecting() && product.isVisible(); },
           QStringLiteral("Area capture hid its own product window or failed acquisition"));
    delegate.capturing().cancelSelection();
    // The workflow takes the selection's report in a queued call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    expect([&] { return product.isVisible() && document()->id() == kept && !delegate.isBusy(); },
           QStringLiteral("Actual area cancellation lost the original self-capture window or document"));
}

QCoro::Task<> verifyAreaSelection(AppDelegate& delegate, QWidget& product, QPointF centre, QPointF centrePixel,
                                  const QColor& marker) {
    WindowFront::present(product);
    co_await sleepFor(nullptr, 100ms);
    delegate.capturing().workflow().capture({CaptureMode::area, {}});
    co_await coordinatorWait([&] { return delegate.capturing().selecting() || !delegate.isBusy(); });
    SelectionView* view = nullptr;
    if (delegate.capturing().selecting()) {
        // The overlay frames are in model coordinates while centre is in Qt's, so it is converted
        // before the overlays are searched for the one that contains it.
        const QPointF centrePoint = ScreenSpace::current().toModel(centre);
        for (const auto& overlay : delegate.capturing().workflow().areaSelection()->windows())
            if (overlay->frame().contains(centrePoint)) view = overlay->contentView();
    }
    // Reached with null when the selection never opened or when no overlay covers the centre.
    if (!view) throw LabError(QStringLiteral("Native area verification could not find its synthetic surface"));
    // Calls the finish callback directly in place of a mouse drag. With the centre at pixel (960,
    // 540) the rectangle starts at (950, 530) and is 20 by 20, so that centre becomes (10, 10) in
    // the result, the point sampled below.
    if (view->onFinish) view->onFinish(QRectF(centrePixel - QPointF(10, 10), QSizeF(20, 20)));
    co_await coordinatorWait([&] { return !delegate.isBusy(); });
    expect(
        [&] {
            const QImage& image = delegate.session().canvas()->document()->image();
            return image.size() == QSize(20, 20) && pixelMatches(image, marker, QPointF(10, 10));
        },
        QStringLiteral("Actual area selection omitted Vantrel's synthetic pixels"));
}

// One pixel of every display, read as the captures will read them.
bool displaysReadable() {
    // The provider is created inside the try because its construction may already throw when the
    // display cannot be reached.
    try {
        const X11CaptureProvider provider;
        return ScreenAccess::displaysReadable(provider);
    } catch (const LabError&) {
        // A display the provider cannot reach is not readable either.
        return false;
    }
}

} // namespace

QCoro::Task<> verifySelfCapture() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The cheap tests come first, so a provider is created only on an X11 platform that has a
    // screen.
    if (QGuiApplication::platformName() != u"xcb" || !screen || !displaysReadable())
        throw LabError(QStringLiteral(
            "Native self-capture verification requires a display whose screen the X server lets Vantrel read."));
    // The available area is used so the windows avoid docks and bars, but display captures start
    // at the corner of the full screen, so that origin is subtracted before scaling. For a screen
    // at (1920, 0) with scale 2 and a centre at (2880, 520), the pixel is (960, 520) times 2, or
    // (1920, 1040).
    const QPointF centre = QRectF(screen->availableGeometry()).center();
    const double scale = screen->devicePixelRatio();
    const QPointF centrePixel = (centre - QPointF(screen->geometry().topLeft())) * scale;

    const auto product =
        solidWindow(productGreen, QRect((centre - QPointF(120, 90)).toPoint(), QSize(240, 180)), Qt::Window);
    product->setWindowTitle(QStringLiteral("Vantrel synthetic self-capture verification"));
    // The panel reaches 25 units from the centre each way, so it covers the whole 20 by 20 pixel
    // area selected later; were it captured, the sample there would be red.
    const auto panel = solidWindow(Qt::red, QRect((centre - QPointF(25, 25)).toPoint(), QSize(50, 50)),
                                   Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    const auto closeWindows = qScopeGuard([&] {
        panel->close();
        product->close();
    });
    // The product window is presented before the panel is shown. The panel neither activates nor
    // accepts focus, so our product window can remain the active one, and the pause lets both be
    // mapped and painted.
    WindowFront::present(*product);
    panel->show();
    co_await sleepFor(nullptr, 250ms);

    // Completes before the delegate exists, so its captures depend on the engine and the policy
    // alone.
    const EngineFindings found = co_await verifyEngine(*product, *screen, centrePixel);
    VerifyDelegate verify;
    prepareDelegate(verify.delegate, *product, found.windowImage);
    co_await verifyWindowCapture(verify.delegate, *product, found);
    co_await verifyAreaCancellation(verify.delegate, *product);
    co_await verifyAreaSelection(verify.delegate, *product, centre, centrePixel, found.marker);
}

QCoro::Task<> runSelfCaptureVerify() {
    try {
        co_await verifySelfCapture();
    } catch (const std::exception&) {
        // currentErrorText() is called inside the handler, while the exception is still current.
        // By now the verification's own frame has unwound, so its windows are closed and its
        // settings suite removed.
        const QByteArray line =
            QStringLiteral("SELF_CAPTURE_VERIFICATION_FAILED: %1\n").arg(currentErrorText()).toUtf8();
        // _Exit neither flushes streams nor runs destructors, so both are flushed by hand.
        // Flushing stdout first puts earlier output ahead of the failure line.
        std::fflush(stdout);
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    printLine(QStringLiteral("SELF_CAPTURE_VERIFIED: real active-window and area workflows, cancellation, transient "
                             "exclusion and filter-cache isolation (%1 checks)")
                  .arg(checks));
    // Success leaves through the event loop, so the application shuts down normally, unlike the
    // immediate exit above.
    QCoreApplication::quit();
}

} // namespace SelfTests
