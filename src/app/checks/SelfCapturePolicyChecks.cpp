/*
 * Checks when the application's own windows may take part in a capture. A policy made from the
 * frontmost process, our process and a list of our windows should admit only an ordinary visible
 * window, and only while we are frontmost. The same rule is then followed into choosing a target
 * application and picking a window, and at the end a real area selection is started and cancelled
 * on a delegate. The order of the checks matters, because the product window is hidden partway
 * through to show that an earlier policy does not change.
 */
#include "app/checks/ApplicationChecks.h"

#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureWindowPolicy.h"
#include "capture/WindowCandidate.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"
#include "workflow/CaptureWorkflow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

namespace SelfTests {

namespace {

// winId() forces the native window into being at once, so even a window that is never shown has a
// number. The attribute keeps showing one of these from taking the focus.
std::unique_ptr<QWidget> fixtureWindow(const QRect& frame, Qt::WindowFlags flags) {
    auto window = std::make_unique<QWidget>(nullptr, flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(frame);
    window->winId();
    return window;
}

bool editorKept(const AppDelegate& delegate, const QUuid& documentID) {
    // Held in a local so that the null test and the id comparison look at the same document.
    const auto document = delegate.session().canvas()->document();
    return delegate.session().editor() && delegate.session().editor()->isVisible() && document &&
           document->id() == documentID && !delegate.isBusy();
}

// Also runs after a check has cancelled its own selection, so the cancel here is often a repeat
// that finds nothing to end.
void tearDownDelegate(AppDelegate& delegate) {
    delegate.capturing().cancelSelection();
    if (delegate.session().editor()) delegate.session().editor()->close();
}

// An area selection that keeps our windows, cancelled: the editor stays with
// its document and the gate is free.
void checkCancelledSelfCapture(const QImage& base, const DelegateFactory& makeDelegate) {
    const QString suite = QStringLiteral("local.vantrel.tests.") + uuidText();
    // Guards and locals unwind in reverse: the editor is closed, the delegate destroyed, and only
    // then is the suite it used removed.
    const auto removeSuite = qScopeGuard([&] { DefaultsStore::removeSuite(suite); });
    const std::unique_ptr<AppDelegate> made = makeDelegate(DefaultsStore::suite(suite));
    AppDelegate& delegate = *made;
    const auto tearDown = qScopeGuard([&] { tearDownDelegate(delegate); });
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(base, 1.0));
    // Identity is kept, not content, so a new document holding the same picture would still be
    // noticed.
    const QUuid documentID = delegate.session().canvas()->document()->id();
    delegate.session().editor()->setAttribute(Qt::WA_ShowWithoutActivating);
    delegate.session().editor()->show();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The gate is entered by hand because selectArea is called directly below. Its release after
    // the cancel is part of what editorKept tests.
    const std::optional<QUuid> token = delegate.operations.begin();
    if (!screen || !token) throw LabError(QStringLiteral("Self-capture checks need a display."));
    delegate.capturing().workflow().selectArea({base}, {screen}, Clock::systemUptime(), *token, true, std::nullopt);
    delegate.capturing().cancelSelection();
    // The workflow takes the selection's report in a queued call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    expect([&] { return editorKept(delegate, documentID); },
           QStringLiteral("Canceled self-capture hid the original editor, replaced its document or stayed busy"));
}

} // namespace

void checkSelfCapturePolicy(const QImage& base, const DelegateFactory& makeDelegate) {
    // Three own windows: an ordinary one shown, one never shown and a
    // stay-on-top tool panel over the first.
    const QRect frame(100, 100, 240, 180);
    // The first two windows have the same frame and flags, so visibility alone can separate them
    // in the policy.
    const auto product = fixtureWindow(frame, Qt::Window);
    const auto hidden = fixtureWindow(frame, Qt::Window);
    const auto panel = fixtureWindow(frame, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    product->show();
    panel->show();
    // Declared after the windows it closes, so it runs before they are destroyed.
    const auto closeWindows = qScopeGuard([&] {
        product->close();
        hidden->close();
        panel->close();
    });
    const qint32 self = CaptureWindowPolicy::ownProcessID();
    const quint32 productNumber = quint32(product->winId());
    // Each call reads the windows afresh, so a policy made after a change sees the new state while
    // an older one keeps what it was given.
    const auto policyFor = [&](std::optional<qint32> frontmost) {
        QList<CaptureWindowPolicy::OwnWindow> windows;
        for (const QWidget* window : {product.get(), hidden.get(), panel.get()})
            windows.append(CaptureWindowPolicy::OwnWindow::of(*window));
        return CaptureWindowPolicy(frontmost, self, windows);
    };

    const CaptureWindowPolicy snapshot = policyFor(self);
    expect([&] { return snapshot.includedOwnWindowIDs == QSet<quint32>{productNumber}; },
           QStringLiteral("Self-capture included a hidden window or transient panel"));
    // Any id other than our own will do for a foreign process, and self + 1 is the simplest.
    expect([&] { return policyFor(self + 1).includedOwnWindowIDs.isEmpty(); },
           QStringLiteral("An external foreground app allowed Vantrel into capture"));
    expect([&] { return !policyFor(std::nullopt).includesOwnWindows(); },
           QStringLiteral("Unknown foreground app enabled self-capture"));
    product->hide();
    expect([&] { return !policyFor(self).includesOwnWindows(); },
           QStringLiteral("Vantrel without a visible product window enabled self-capture"));
    // Tests the policy made before the hide. It must still list the product window, so that a
    // capture under way keeps the intent it began with.
    expect([&] { return snapshot.includedOwnWindowIDs == QSet<quint32>{productNumber}; },
           QStringLiteral("Window changes mutated previously snapshotted capture intent"));

    EmptyDesktop desktop;
    const WindowTargetResolver resolver(desktop);
    const RunningApplication current = RunningApplication::current();
    expect(
        [&] {
            // The second argument says whether our own process may be the target. Here it is true,
            // so we stay the target.
            const auto target = resolver.targetApplication(current, true);
            return target && target->processID == self;
        },
        QStringLiteral("Active Vantrel was redirected to the previous application"));
    expect(
        [&] {
            // No target at all is acceptable too; what must not come back is our own process.
            const auto target = resolver.targetApplication(current, false);
            return !target || target->processID != self;
        },
        QStringLiteral("Ordinary capture started targeting Vantrel"));
    const QRectF bounds(product->frameGeometry());
    // Both candidates share process and bounds, and the unwanted one is listed first. Taking the
    // first match by process alone would return id 1.
    const QList<WindowCandidate> candidates{{1, self, 0, bounds, 1.0}, {productNumber, self, 0, bounds, 1.0}};
    expect(
        [&] {
            const auto found = WindowCandidate::frontmost(candidates, self, QSet<quint32>{productNumber});
            return found && found->id == productNumber;
        },
        QStringLiteral("Own-window targeting selected a non-product window"));
    // Two candidates belong to our process, yet with no window allowed the answer must be none.
    expect([&] { return !WindowCandidate::frontmost(candidates, self, QSet<quint32>{}); },
           QStringLiteral("Missing allowed window silently fell back to another window"));

    checkCancelledSelfCapture(base, makeDelegate);
}

} // namespace SelfTests
