// How the Settings window changes the global shortcuts: every change goes
// through the hot-key manager's save, and the outcome shows in the Shortcuts
// page's message line.

#include "analytics/Analytics.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "hotkeys/ShortcutRecorder.h"
#include "platform/Announcer.h"
#include "settings/SettingsController.h"

#include <QLabel>

// Cancels all recorders, whichever is in use. Clearing and both resets call this before they touch
// the bindings.
void SettingsController::endEditing() {
    for (const auto& [action, recorder] : m_recorders)
        recorder->cancel();
}

// Edits a copy of the manager's table, so nothing changes until applyBindings saves it. No
// shortcut means the action's entry is removed. The message is worded for success and is shown
// only if the save succeeds.
void SettingsController::setShortcut(CaptureAction action, const std::optional<Shortcut>& shortcut) {
    Bindings bindings = m_hotkeys.bindings();
    if (shortcut) {
        bindings[action] = *shortcut;
    } else {
        bindings.erase(action);
    }
    const QString message =
        shortcut ? action.title() + QStringLiteral(": ") + shortcut->display() + QStringLiteral(" is now active.")
                 : action.title() + QStringLiteral(" shortcut cleared. The menu action is still available.");
    applyBindings(bindings, message);
}

void SettingsController::clearShortcut(quint32 actionNumber) {
    endEditing();
    // A number that matches no action still ends the editing but changes no shortcut.
    if (const std::optional<CaptureAction> action = CaptureAction::fromRawValue(actionNumber))
        setShortcut(*action, std::nullopt);
}

void SettingsController::resetShortcut(quint32 actionNumber) {
    endEditing();
    const std::optional<CaptureAction> action = CaptureAction::fromRawValue(actionNumber);
    if (!action) return;
    // The iterator is compared with end() from a separate call, so defaultBindings() must return a
    // reference to one and the same table. An action with no default ends up cleared.
    const auto fallback = HotkeyManager::defaultBindings().find(*action);
    setShortcut(*action,
                fallback != HotkeyManager::defaultBindings().end() ? std::optional(fallback->second) : std::nullopt);
}

void SettingsController::resetShortcuts() {
    endEditing();
    // The keys are spelled out in this text, not read from the table, so a change to the defaults
    // has to be made here as well.
    applyBindings(HotkeyManager::defaultBindings(), QStringLiteral("Defaults restored: Ctrl+Shift+5, 6, 7 and 8."));
}

// A failed save keeps the previous table registered and stored, and the
// line says so in the manager's own words.
void SettingsController::applyBindings(const Bindings& bindings, const QString& message) {
    try {
        // A LabError thrown here skips the success event and message. The count sent below is the
        // size of the whole table, not the number of changes: clearing one of four shortcuts sends
        // 3.
        m_hotkeys.save(bindings);
        m_analytics.track(AnalyticsEvent::preference, {{AnalyticsField::preference, QStringLiteral("shortcuts")},
                                                       {AnalyticsField::count, int(bindings.size())}});
        setMessage(message, false);
    } catch (const LabError& error) {
        m_analytics.track(AnalyticsEvent::preferenceFail,
                          {{AnalyticsField::preference, QStringLiteral("shortcuts")},
                           {AnalyticsField::error, QStringLiteral("registration_or_conflict")}});
        QString text = error.message() + QStringLiteral(" Your previous shortcuts were kept.");
        if (!m_hotkeys.errorMessage().isEmpty()) text += u' ' + m_hotkeys.errorMessage();
        setMessage(text, true);
        m_announcer.announce(text, Announcer::highPriority);
    }
    // Runs after success and failure alike and reads the manager's table, not the one asked for,
    // so after a failed save the recorders go back to the shortcuts that were kept.
    showBindingsInForce();
}

void SettingsController::showBindingsInForce() {
    for (const CaptureAction action : CaptureAction::allCases()) {
        const auto recorder = m_recorders.find(action);
        if (recorder == m_recorders.end()) continue;
        const auto bound = m_hotkeys.bindings().find(action);
        recorder->second->setBinding(bound != m_hotkeys.bindings().end() ? std::optional(bound->second) : std::nullopt);
    }
}
