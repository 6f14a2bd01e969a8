/*
 * Runs the feedback controller against real windows and real time, after the menu animation
 * checks. The menu acknowledgement is checked on every machine; the receipt under the notch only
 * where a notch is detected. One controller serves both parts, and each step starts from the state
 * the last one left, with reset(true) as the way back to idle. The waits are tuned to the
 * controller's timers and animations, so changing a duration there can call for new waits here.
 */
#include "selftest/FeedbackSuite.h"

#include "document/Geometry.h"
#include "document/LabError.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"
#include "selftest/MenuAnimationChecks.h"
#include "selftest/SelfTests.h"
#include "workflow/FeedbackController.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"
#include "workflow/NotchReceiptView.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QWindow>

#include <cmath>

namespace SelfTests {
namespace {

using A = CaptureAcknowledgement;

// The first visible receipt window of the application, found the way any
// observer would: by its identifier among the top-level windows.
NotchReceiptPanel* visibleReceiptWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The name is compared first and the type confirmed by the cast, so another widget that
        // shares the name is passed over.
        if (widget->objectName() != NotchReceiptPanel::identifier || !widget->isVisible()) continue;
        if (auto* panel = dynamic_cast<NotchReceiptPanel*>(widget)) return panel;
    }
    return nullptr;
}

// How much of the receipt shows now, measured on what is on screen (an
// animation in flight included); 0 without a window or a receipt view.
double revealHeight(const NotchReceiptPanel* window) {
    if (!window || !window->contentView()) return 0;
    return window->contentView()->presentedRevealHeight();
}

// The window's frame on the screen, in global points, y up.
bool isOnFrame(const NotchReceiptPanel* window, const QRectF& frame) {
    // Qt gives the geometry in its own desktop coordinates, so it is converted to the model's y-up
    // points before the comparison.
    return window && sameRect(ScreenSpace::current().toModel(QRectF(window->geometry())), frame);
}

// The flags are read from the native window handle, not from the widget. A widget without a native
// window has no handle and fails the check.
bool passesClicksAndTakesNoFocus(const NotchReceiptPanel* window) {
    if (!window || !window->windowHandle()) return false;
    const Qt::WindowFlags flags = window->windowHandle()->flags();
    return flags.testFlag(Qt::WindowTransparentForInput) && flags.testFlag(Qt::WindowDoesNotAcceptFocus) &&
           flags.testFlag(Qt::X11BypassWindowManagerHint) && window->testAttribute(Qt::WA_ShowWithoutActivating) &&
           window->focusPolicy() == Qt::NoFocus && !window->isActiveWindow();
}

// Who has the keyboard: the application's active window and the desktop's
// frontmost process, each possibly none.
struct FocusState {
    // Becomes null if the window is destroyed, so a later comparison does not touch a dead widget.
    QPointer<QWidget> activeWindow;
    std::optional<qint32> frontmostProcess;

    static FocusState now() {
        return {QApplication::activeWindow(), FeedbackController::Services::system().frontmostProcess()};
    }
    friend bool operator==(const FocusState& a, const FocusState& b) {
        return a.activeWindow == b.activeWindow && a.frontmostProcess == b.frontmostProcess;
    }
};

void printPassed() { printLine(QStringLiteral("Passed %1 checks including capture feedback").arg(checks)); }

} // namespace

void checkReceiptSymbolSpace(const NotchReceiptPanel* window, const NotchReceiptGeometry& geometry) {
    const NotchReceiptView* view = window ? window->contentView() : nullptr;
    // Throws instead of returning, since a missing view would otherwise skip the check unnoticed.
    if (!view) throw LabError(QStringLiteral("Receipt symbol view missing"));
    // Where the symbol is drawn now, in the view's coordinates (y down).
    const QRectF symbol = view->symbolRect().translated(0, -view->presentedContentLift());
    expect(
        [&] {
            // The view's top strip, as high as the overlap, lies behind the notch seam, so the 3
            // points of clearance are counted from below it.
            return symbol.height() >= 30 && symbol.bottom() <= view->height() - 3 &&
                   symbol.top() >= geometry.overlap + 3;
        },
        QStringLiteral("Receipt symbol must retain drawing space and clearance below the notch, including after "
                       "entrance"));
}

// The menu-only acknowledgement: what a notification keeps, a newer outcome
// and its expiry.
QCoro::Task<> checkMenuAcknowledgement(CaptureFeedbackController& controller, Scheduler& scheduler,
                                       MotionPreference& motion) {
    // The second argument asks for the receipt under the notch; with false only the menu shows the
    // outcome.
    controller.acknowledge(A::copied, false, true);
    expect([&] { return controller.outcome() == A::copied && !controller.isReceiptVisible(); },
           QStringLiteral("Menu-only acknowledgement must not create a receipt"));

    ScreenChanges::shared().post();
    // The accessibility display options announce every change, this one
    // leaving reduced motion as it was.
    motion.setReduceMotion(motion.reduceMotion());
    expect([&] { return controller.outcome() == A::copied; },
           QStringLiteral("Unchanged display/accessibility notifications must not erase a fresh menu acknowledgement"));

    // The new outcome comes 1.0 s after the old one and is looked at 0.5 s later. By then 1.5 s
    // have passed since the old one, so a timer of its own that was still running could have
    // cleared the new outcome.
    co_await scheduler.sleep(nullptr, 1.0);
    controller.acknowledge(A::captured, false, true);
    co_await scheduler.sleep(nullptr, 0.5);
    expect([&] { return controller.outcome() == A::captured; },
           QStringLiteral("Old acknowledgement timer dismissed a newer outcome"));

    // Together with the 0.5 s above, this allows the newer outcome 1.55 s to expire.
    co_await scheduler.sleep(nullptr, 1.05);
    expect([&] { return !controller.isActive(); }, QStringLiteral("Acknowledgement must expire"));

    controller.acknowledge(A::copied, false, true);
    controller.reset(true);
    expect([&] { return !controller.isActive() && !controller.isReceiptVisible(); },
           QStringLiteral("Capture preparation must clear transient acknowledgement"));
}

// The receipt under the notch: its panel, focus, entrance, reuse,
// retraction and close.
QCoro::Task<> checkNotchReceipt(CaptureFeedbackController& controller, Scheduler& scheduler,
                                const NotchReceiptGeometry& geometry) {
    const double height = geometry.frame.height();

    // Taken before the receipt appears, to be compared with the state right after.
    const FocusState focus = FocusState::now();
    controller.acknowledge(A::copied, true, true);
    const NotchReceiptPanel* shown = visibleReceiptWindow();
    expect([&] { return isOnFrame(shown, geometry.frame); },
           QStringLiteral("Native receipt panel must use public notch geometry"));
    expect([&] { return passesClicksAndTakesNoFocus(shown); },
           QStringLiteral("Receipt must allow clicks through and never take focus"));
    expect([&] { return FocusState::now() == focus; },
           QStringLiteral("Receipt presentation must preserve foreground app and key window"));
    checkReceiptSymbolSpace(shown, geometry);

    ScreenChanges::shared().post();
    expect([&] { return visibleReceiptWindow() != nullptr; },
           QStringLiteral("Unchanged notch geometry must not dismiss the receipt"));

    // Closes the first receipt so that the next acknowledgement plays a full entrance. The window
    // is looked up again afterwards, and the QPointer turns null should that window be deleted.
    controller.reset(true);
    controller.acknowledge(A::copied, true, false);
    co_await scheduler.sleep(nullptr, 0.06);
    const QPointer<NotchReceiptPanel> receipt = visibleReceiptWindow();
    // After 0.06 s the entrance is still under way: more than the overlap shows, but less than the
    // full height, while the window itself already has its final frame.
    const double entering = revealHeight(receipt);
    expect([&] { return geometry.overlap < entering && entering < height && isOnFrame(receipt, geometry.frame); },
           QStringLiteral("Receipt must reveal within a fixed-size panel, without resizing text or symbols"));

    // Brings the time since the acknowledgement to 0.4 s, by which the entrance must have settled.
    co_await scheduler.sleep(nullptr, 0.34);
    checkReceiptSymbolSpace(receipt, geometry);
    expect([&] { return std::abs(revealHeight(receipt) - height) <= 0.1; },
           QStringLiteral("Entrance must settle at the full receipt outline"));

    // The same window object has to stay in use; a new one with the same look would fail the
    // pointer comparison.
    controller.acknowledge(A::captured, true, false);
    expect([&] { return receipt && visibleReceiptWindow() == receipt; },
           QStringLiteral("Rapid confirmations must reuse the existing receipt instead of recreating it"));

    bool retractionSeen = false;
    // Polls because the start of the retraction is not known exactly. Up to 180 waits of 0.01 s
    // give it at least 1.8 s.
    for (int poll = 0; poll < 180 && !retractionSeen; ++poll) {
        const double revealed = revealHeight(receipt);
        retractionSeen =
            controller.isRetracting() && visibleReceiptWindow() && geometry.overlap < revealed && revealed < height;
        // No wait follows a hit, so the next acknowledgement arrives while the receipt is still
        // retracting.
        if (!retractionSeen) co_await scheduler.sleep(nullptr, 0.01);
    }
    expect([&] { return retractionSeen; },
           QStringLiteral("Expiry must visibly animate the outline back toward the notch"));

    controller.acknowledge(A::copied, true, false);
    expect(
        [&] {
            return !controller.isRetracting() && controller.outcome() == A::copied && receipt &&
                   visibleReceiptWindow() == receipt;
        },
        QStringLiteral("A confirmation during retraction must reopen the same receipt"));

    // Long enough for the reopened receipt to settle, and for a completion left over from the
    // interrupted exit to show itself by closing the window.
    co_await scheduler.sleep(nullptr, 0.3);
    expect([&] { return visibleReceiptWindow() && std::abs(revealHeight(receipt) - height) <= 0.1; },
           QStringLiteral("An interrupted exit must settle open without an old completion closing the receipt"));

    controller.reset(true);
    expect([&] { return !visibleReceiptWindow() && !controller.isRetracting(); },
           QStringLiteral("Capture preparation must close native receipt immediately, including during motion"));

    // This time nothing interrupts, so the entrance, the display time and the exit must all fit
    // into 1.7 s.
    controller.acknowledge(A::copied, true, false);
    co_await scheduler.sleep(nullptr, 1.7);
    expect([&] { return !visibleReceiptWindow() && !controller.isActive(); },
           QStringLiteral("Animated exit must eventually close and restore the idle menu"));
}

// Taking the services by value keeps them in the coroutine's frame, so what they hold stays
// available across every co_await. The scheduler and motion references point to objects reached
// through them.
QCoro::Task<> runCaptureFeedbackChecks(CaptureFeedbackController::Services services) {
    Scheduler& scheduler = *services.scheduler;
    co_await checkMenuAnimations(scheduler);

    MotionPreference& motion = *services.motion;
    CaptureFeedbackController controller({}, services);
    // Declared after the controller, so it runs before the controller is destroyed and closes a
    // receipt left open by a failed expectation.
    const auto cleanUp = qScopeGuard([&] { controller.reset(true); });
    co_await checkMenuAcknowledgement(controller, scheduler, motion);

    const std::optional<NotchReceiptGeometry> notch = NotchReceiptGeometry::detect(services.notch);
    // Without a notch there is no frame to check the receipt against, so the run ends here as
    // passed, with a smaller count.
    if (!notch) {
        printPassed();
        co_return;
    }
    co_await checkNotchReceipt(controller, scheduler, *notch);
    printPassed();
}

} // namespace SelfTests
