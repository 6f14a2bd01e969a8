#include "workflow/PasteBackTarget.h"

#include "document/LabError.h"
#include "platform/AccessibilityThread.h"
#include "platform/Pasteboard.h"
#include "workflow/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// At most about 2 seconds for the shortcut's keys.
constexpr int modifierSleeps = 100;
// How long, in seconds of the clock, the destination has to say where its
// focus is, and to have it back once the shortcut's keys are up, however long
// its answers take.
constexpr double focusWait = 0.8;
// How long the destination is left to settle from the shortcut's grab before
// it is judged: the grab made its window lose the keyboard (and get it back
// once the keys are up), and what it does about that, such as a GTK bar
// sliding shut (a quarter of a second), must have shown. Counted from when
// it had seen the grab: when it answered the target's lookup, which the
// press started.
constexpr double settleTime = 0.3;
// Once a key other than the shortcut's was seen down, how long every key
// must have been up before the paste keystroke goes out: a typist who types
// on after the shortcut lets go of one key a moment before the next, and the
// image must not land between two letters of a word.
constexpr double quietTime = 0.2;
// No key other than the shortcut's seen down.
constexpr double neverTyped = -std::numeric_limits<double>::infinity();

LabError destinationChanged() { return LabError(destinationChangedMessage); }

// Whether the shortcut is still held: a modifier, or a key that was down as
// it came, its own key among them. Until that key is up its grab takes every
// key, a paste keystroke too, and hides the destination's focus. down are
// the keys down now.
bool shortcutHeld(bool modifiersDown, const QList<quint8>& down, const QList<quint8>& pressed) {
    if (modifiersDown) return true;
    return std::any_of(pressed.cbegin(), pressed.cend(), [&down](quint8 key) { return down.contains(key); });
}

bool shortcutHeld(FocusService& focus, const QList<quint8>& pressed) {
    return shortcutHeld(focus.modifiersDown(), focus.keysDown(), pressed);
}

// The time left until deadline, as a bound of an accessibility question.
std::chrono::milliseconds until(const Scheduler& scheduler, double deadline) {
    return std::chrono::milliseconds(qint64(std::ceil((deadline - scheduler.now()) * 1000)));
}

} // namespace

const QString PasteBackTarget::rehearsalComposer = QStringLiteral("local.vantrel.paste-test2");

PasteBackTarget::PasteBackTarget(std::shared_ptr<FocusService> focus, Scheduler& scheduler, DesktopWindow destination,
                                 AccessibleElement element, AccessibleElement holder, AccessibleElement window,
                                 QList<quint8> pressed)
    : m_focus(std::move(focus)), m_scheduler(scheduler), m_destination(std::move(destination)),
      m_element(std::move(element)), m_holder(std::move(holder)), m_window(std::move(window)),
      m_pressed(std::move(pressed)), m_createdAt(scheduler.now()) {}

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
    // The front and the keys as the shortcut found them: our own windows may
    // take the front while the accessibility bus answers.
    const std::optional<DesktopWindow> front = focus->frontmostWindow();
    QList<quint8> pressed = focus->keysDown();
    if (!co_await focus->isTrusted(guard)) throw LabError(notTrustedMessage);
    if (!front || front->application.processID == RunningApplication::current().processID)
        throw LabError(noDestinationMessage);
    if (rehearsal && front->windowClass != rehearsalComposer) throw LabError(notComposerMessage);

    const qint32 processID = front->application.processID;
    const std::optional<AccessibleElement> typed = co_await typedIn(*focus, scheduler, guard, processID, pressed);
    const std::optional<AccessibleElement> element = typed ? co_await pasteableAt(*focus, guard, *typed) : std::nullopt;
    if (!element) throw LabError(noFieldMessage);
    std::optional<AccessibleElement> window = co_await focus->windowOf(guard, *element);
    if (!window) window = co_await focus->focusedWindow(guard, processID);
    if (!window) throw LabError(noFieldMessage);
    co_return std::shared_ptr<PasteBackTarget>(
        new PasteBackTarget(std::move(focus), scheduler, *front, *element, *typed, *window, std::move(pressed)));
}

QCoro::Task<std::optional<AccessibleElement>> PasteBackTarget::typedIn(FocusService& focus, Scheduler& scheduler,
                                                                       const QObject* guard, qint32 processID,
                                                                       QList<quint8> pressed) {
    // What the application said of its focus, before the shortcut's grab
    // made GTK say its field lost it.
    if (std::optional<AccessibleElement> told = co_await focus.lastFocusedElement(guard, processID)) co_return told;
    // While the shortcut's keys are down the grab hides where the user
    // typed: GTK then says nothing has the focus, Qt names its window's
    // current page tab. Only a field said then counts. The answer may come
    // long after the question, the keys up by then: it is judged by the keys
    // as they were when it was asked.
    const bool heldWhenAsked = shortcutHeld(focus, pressed);
    if (std::optional<AccessibleElement> focused = co_await focus.focusedElement(guard, processID))
        if ((!heldWhenAsked && !shortcutHeld(focus, pressed)) || co_await pasteableAt(focus, guard, *focused))
            co_return focused;
    // We did not listen before the shortcut: ask again once its keys are up
    // and the application has its keyboard back, never while the grab hides
    // its focus.
    for (int sleeps = 0; sleeps < modifierSleeps && shortcutHeld(focus, pressed); ++sleeps)
        co_await scheduler.sleep(guard, pollInterval);
    for (const double deadline = scheduler.now() + focusWait; scheduler.now() < deadline;) {
        co_await scheduler.sleep(guard, std::min(pollInterval, deadline - scheduler.now()));
        if (std::optional<AccessibleElement> told = co_await focus.lastFocusedElement(guard, processID)) co_return told;
    }
    co_return co_await focus.focusedElement(guard, processID);
}

QCoro::Task<std::optional<AccessibleElement>> PasteBackTarget::pasteableAt(FocusService& focus, const QObject* guard,
                                                                           AccessibleElement element) {
    if (co_await isPasteableElement(focus, guard, element)) co_return element;
    // Qt says its editable combo boxes take the focus; the user types in
    // their line edit.
    const AccessibleDescription description = co_await focus.describe(guard, element);
    if (description.role != AccessibleRole::comboBox) co_return std::nullopt;
    for (const AccessibleElement& child : co_await focus.children(guard, element))
        if (co_await isPasteableElement(focus, guard, child)) co_return child;
    co_return std::nullopt;
}

QCoro::Task<bool> PasteBackTarget::isPasteableElement(FocusService& focus, const QObject* guard,
                                                      AccessibleElement element) {
    const AccessibleDescription description = co_await focus.describe(guard, std::move(element));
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
        !co_await focus.isTrusted(guard) || !co_await isPasteableElement(focus, guard, m_element))
        throw destinationChanged();

    // The keys of the shortcut would join the paste keystroke.
    const double typed = co_await shortcutReleased(isCurrent, guard);

    // From here the destination has focusWait to have its field back,
    // whatever its answers cost.
    const double deadline = m_scheduler.now() + focusWait;

    // The user has gone to a third application meanwhile: leave it alone.
    const std::optional<DesktopWindow> front = focus.frontmostWindow();
    if (!front || (front->application != application() &&
                   front->application.processID != RunningApplication::current().processID))
        throw destinationChanged();

    focus.activate(m_destination);
    try {
        co_await focus.refocus(guard, m_element, until(m_scheduler, deadline));
    } catch (const AccessibilityTimeout&) {
        // A destination busy with its window coming back may answer later.
    }
    co_await pasteOnceReady(pasteboard, expectedChangeCount, isCurrent, guard, deadline, typed);
}

QCoro::Task<double> PasteBackTarget::shortcutReleased(const std::function<bool()>& isCurrent,
                                                      const QObject* guard) const {
    double typed = neverTyped;
    for (int sleeps = 0;; ++sleeps) {
        if (!isCurrent()) throw destinationChanged();
        const QList<quint8> down = m_focus->keysDown();
        if (std::any_of(down.cbegin(), down.cend(), [this](quint8 key) { return !m_pressed.contains(key); }))
            typed = m_scheduler.now();
        if (!shortcutHeld(m_focus->modifiersDown(), down, m_pressed)) co_return typed;
        if (sleeps == modifierSleeps) throw destinationChanged();
        co_await m_scheduler.sleep(guard, pollInterval);
    }
}

QCoro::Task<> PasteBackTarget::pasteOnceReady(const Pasteboard& pasteboard, qint64 expectedChangeCount,
                                              const std::function<bool()>& isCurrent, const QObject* guard,
                                              double deadline, double typed) const {
    FocusService& focus = *m_focus;
    const auto wanted = [&] {
        return isCurrent() && !application().isTerminated() && pasteboard.changeCount() == expectedChangeCount;
    };
    for (;;) {
        if (!wanted()) throw destinationChanged();
        if (!focus.keysDown().isEmpty()) typed = m_scheduler.now();
        // Judged once settled from the grab (keys held longer than that find
        // it settled), pasted into once the keyboard is quiet.
        double ready = std::max(m_createdAt + settleTime, typed + quietTime);
        if (m_scheduler.now() >= ready) {
            const bool returned = co_await focusReturned(guard, deadline);
            // The answer took time: look at the guards again before trusting it.
            if (!wanted()) throw destinationChanged();
            if (returned) {
                // X11 sends keys to the focused window, not to a process: the
                // key must not reach a window that took the focus after the
                // check above.
                if (!focus.hasInputFocus(m_destination)) throw destinationChanged();
                const PasteKeystroke keystroke = focus.postPaste();
                if (keystroke == PasteKeystroke::posted) co_return;
                if (keystroke == PasteKeystroke::failed) throw destinationChanged();
                // A key went down since the last look: it may have moved the
                // focus, and the keyboard must be quiet again.
                typed = m_scheduler.now();
                ready = typed + quietTime;
            }
        }
        const double left = deadline - m_scheduler.now();
        if (left <= 0) throw destinationChanged();
        const double untilReady = ready - m_scheduler.now();
        co_await m_scheduler.sleep(guard, std::min({pollInterval, left, untilReady > 0 ? untilReady : left}));
    }
}

QCoro::Task<bool> PasteBackTarget::focusReturned(const QObject* guard, double deadline) const {
    const std::optional<DesktopWindow> front = m_focus->frontmostWindow();
    if (!front || front->application != application() || m_scheduler.now() >= deadline) co_return false;
    // Not answering in time is not being back; the wait ends at its deadline.
    try {
        co_return co_await m_focus->hasFocusAgain(guard, m_element, m_holder, m_window, until(m_scheduler, deadline));
    } catch (const AccessibilityTimeout&) {
        co_return false;
    }
}
