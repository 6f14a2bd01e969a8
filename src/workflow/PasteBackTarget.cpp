#include "workflow/PasteBackTarget.h"

#include "document/LabError.h"
#include "platform/AccessibilityThread.h"
#include "platform/Pasteboard.h"
#include "workflow/Scheduler.h"

namespace {

// Toolkits read the switch when they start, so the destination itself must
// start again once it is on.
const QString notTrustedMessage = QStringLiteral(
    "Screenshot copied. Accessibility is off, so Vantrel cannot find the field to paste into. Turn it on with "
    "Settings → Shortcuts → Additional shortcuts → Enable Accessibility…, restart the application you paste into, "
    "and paste manually with Ctrl+V for now.");
const QString noDestinationMessage =
    QStringLiteral("Screenshot copied. Focus the destination's message field before using Capture and Paste.");
const QString notComposerMessage = QStringLiteral("Rehearsal destination is not the synthetic composer. Capture "
                                                  "cancelled for paste; image will stay on the clipboard.");
const QString noFieldMessage =
    QStringLiteral("Screenshot copied. No supported message field was focused; paste it manually with Ctrl+V.");
const QString noAnswerMessage =
    QStringLiteral("Screenshot copied. The destination did not answer in time; paste it manually with Ctrl+V.");
const QString destinationChangedMessage =
    QStringLiteral("Screenshot copied. The destination changed or could not be restored; paste manually with Ctrl+V.");

constexpr double maximumAge = 120.0;
constexpr double pollInterval = 0.02;
// At most about 2 seconds for the shortcut's keys, 0.8 for the focus.
constexpr int modifierSleeps = 100;
constexpr int focusSleeps = 40;

LabError destinationChanged() { return LabError(destinationChangedMessage); }

// What element says of itself, or nothing when it does not answer in time:
// a destination busy with its own window coming back may answer later.
QCoro::Task<AccessibleDescription> describeOrNothing(FocusService& focus, AccessibleElement element) {
    try {
        co_return co_await focus.describe(std::move(element));
    } catch (const AccessibilityTimeout&) {
        co_return AccessibleDescription{};
    }
}

} // namespace

const QString PasteBackTarget::rehearsalComposer = QStringLiteral("local.vantrel.paste-test2");

PasteBackTarget::PasteBackTarget(std::shared_ptr<FocusService> focus, Scheduler& scheduler, DesktopWindow destination,
                                 AccessibleElement element, AccessibleElement window)
    : m_focus(std::move(focus)), m_scheduler(scheduler), m_destination(std::move(destination)),
      m_element(std::move(element)), m_window(std::move(window)), m_createdAt(scheduler.now()) {}

QCoro::Task<std::shared_ptr<PasteBackTarget>> PasteBackTarget::captureFocusedTarget(std::shared_ptr<FocusService> focus,
                                                                                    Scheduler& scheduler,
                                                                                    const QObject* guard,
                                                                                    bool rehearsal) {
    try {
        co_return co_await findFocusedTarget(std::move(focus), scheduler, guard, rehearsal);
    } catch (const AccessibilityTimeout&) {
        throw LabError(noAnswerMessage);
    }
}

QCoro::Task<std::shared_ptr<PasteBackTarget>> PasteBackTarget::findFocusedTarget(std::shared_ptr<FocusService> focus,
                                                                                 Scheduler& scheduler,
                                                                                 const QObject* guard, bool rehearsal) {
    // The front as the shortcut found it: our own windows may take it while
    // the accessibility bus answers.
    const std::optional<DesktopWindow> front = focus->frontmostWindow();
    if (!co_await focus->isTrusted()) throw LabError(notTrustedMessage);
    if (!front || front->application.processID == RunningApplication::current().processID)
        throw LabError(noDestinationMessage);
    if (rehearsal && front->windowClass != rehearsalComposer) throw LabError(notComposerMessage);

    const qint32 processID = front->application.processID;
    const std::optional<AccessibleElement> typed = co_await typedIn(*focus, scheduler, guard, processID);
    const std::optional<AccessibleElement> element = typed ? co_await pasteableAt(*focus, *typed) : std::nullopt;
    if (!element) throw LabError(noFieldMessage);
    std::optional<AccessibleElement> window = co_await focus->windowOf(*element);
    if (!window) window = co_await focus->focusedWindow(processID);
    if (!window) throw LabError(noFieldMessage);
    co_return std::shared_ptr<PasteBackTarget>(
        new PasteBackTarget(std::move(focus), scheduler, *front, *element, *window));
}

QCoro::Task<std::optional<AccessibleElement>> PasteBackTarget::typedIn(FocusService& focus, Scheduler& scheduler,
                                                                       const QObject* guard, qint32 processID) {
    // What the application said of its focus, before the shortcut's grab
    // made GTK say its field lost it.
    if (std::optional<AccessibleElement> told = co_await focus.lastFocusedElement(processID)) co_return told;
    if (std::optional<AccessibleElement> focused = co_await focus.focusedElement(processID)) co_return focused;
    // We did not listen before the shortcut: ask again once its keys are up
    // and the application has its keyboard back, never while the grab hides
    // its focus.
    for (int sleeps = 0; sleeps < modifierSleeps && focus.modifiersDown(); ++sleeps)
        co_await scheduler.sleep(guard, pollInterval);
    for (int sleeps = 0; sleeps < focusSleeps; ++sleeps) {
        co_await scheduler.sleep(guard, pollInterval);
        if (std::optional<AccessibleElement> told = co_await focus.lastFocusedElement(processID)) co_return told;
    }
    co_return co_await focus.focusedElement(processID);
}

QCoro::Task<std::optional<AccessibleElement>> PasteBackTarget::pasteableAt(FocusService& focus,
                                                                           AccessibleElement element) {
    if (co_await isPasteableElement(focus, element)) co_return element;
    // Qt says its editable combo boxes take the focus; the user types in
    // their line edit.
    const AccessibleDescription description = co_await focus.describe(element);
    if (description.role != AccessibleRole::comboBox) co_return std::nullopt;
    for (const AccessibleElement& child : co_await focus.children(element))
        if (co_await isPasteableElement(focus, child)) co_return child;
    co_return std::nullopt;
}

QCoro::Task<bool> PasteBackTarget::isPasteableElement(FocusService& focus, AccessibleElement element) {
    const AccessibleDescription description = co_await focus.describe(std::move(element));
    if (!description.role || !description.states) co_return false;
    switch (*description.role) {
    case AccessibleRole::text:
    case AccessibleRole::entry:
    case AccessibleRole::comboBox:
        break;
    case AccessibleRole::passwordText:
    case AccessibleRole::other:
        co_return false;
    }
    const AccessibleStates& states = *description.states;
    // A field that takes input is enabled and sensitive (GTK 4 says only the
    // second); a disabled one is neither.
    co_return states.editable && !states.readOnly && (states.enabled || states.sensitive);
}

QCoro::Task<> PasteBackTarget::restoreAndPaste(const Pasteboard& pasteboard, qint64 expectedChangeCount,
                                               std::function<bool()> isCurrent, const QObject* guard) const {
    const std::shared_ptr<const PasteBackTarget> self = shared_from_this();
    try {
        co_await pasteWhenRestored(pasteboard, expectedChangeCount, std::move(isCurrent), guard);
    } catch (const AccessibilityTimeout&) {
        throw destinationChanged();
    }
}

QCoro::Task<> PasteBackTarget::pasteWhenRestored(const Pasteboard& pasteboard, qint64 expectedChangeCount,
                                                 std::function<bool()> isCurrent, const QObject* guard) const {
    FocusService& focus = *m_focus;

    if (!isCurrent() || application().isTerminated() || m_scheduler.now() - m_createdAt >= maximumAge ||
        !co_await focus.isTrusted() || !co_await isPasteableElement(focus, m_element))
        throw destinationChanged();

    // The keys of the shortcut would join the paste keystroke.
    bool released = false;
    for (int sleeps = 0; sleeps < modifierSleeps; ++sleeps) {
        if (!isCurrent()) throw destinationChanged();
        if (!focus.modifiersDown()) {
            released = true;
            break;
        }
        co_await m_scheduler.sleep(guard, pollInterval);
    }
    if (!released && focus.modifiersDown()) throw destinationChanged();

    // The user has gone to a third application meanwhile: leave it alone.
    const std::optional<DesktopWindow> front = focus.frontmostWindow();
    if (!front || (front->application != application() &&
                   front->application.processID != RunningApplication::current().processID))
        throw destinationChanged();

    focus.activate(m_destination);
    const AccessibleDescription description = co_await describeOrNothing(focus, m_element);
    const bool focused = description.states && description.states->focused;
    if (!focused && description.states && description.states->focusable) co_await focus.grabFocus(m_element);

    for (int sleeps = 0;;) {
        if (!isCurrent() || application().isTerminated() || pasteboard.changeCount() != expectedChangeCount)
            throw destinationChanged();
        const bool returned = co_await focusReturned();
        // The answer took time: look at the guards again before trusting it.
        if (!isCurrent() || application().isTerminated() || pasteboard.changeCount() != expectedChangeCount)
            throw destinationChanged();
        if (returned) break;
        co_await m_scheduler.sleep(guard, pollInterval);
        if (++sleeps == focusSleeps) throw destinationChanged();
    }

    // X11 sends keys to the focused window, not to a process: the key must
    // not reach a window that took the focus after the check above.
    if (!focus.hasInputFocus(m_destination) || !focus.postPaste()) throw destinationChanged();
}

QCoro::Task<bool> PasteBackTarget::focusReturned() const {
    const std::optional<DesktopWindow> front = m_focus->frontmostWindow();
    if (!front || front->application != application()) co_return false;
    const qint32 processID = application().processID;
    // Not answering in time is not being back yet; the wait is bounded.
    try {
        // A combo box says it has the focus of the line edit inside it.
        const std::optional<AccessibleElement> focused = co_await m_focus->focusedElement(processID);
        if (!focused || (*focused != m_element && co_await pasteableAt(*m_focus, *focused) != m_element))
            co_return false;
        if (co_await m_focus->focusedWindow(processID) != m_window) co_return false;
        // A bar that closed when its window lost the keyboard leaves its
        // field saying it is focused, with nothing on the screen to paste into.
        co_return co_await m_focus->isShowing(m_element);
    } catch (const AccessibilityTimeout&) {
        co_return false;
    }
}
