#pragma once

#include "hotkeys/Bindings.h"
#include "platform/GlobalHotkeys.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DefaultsStore;

// The user's global capture shortcuts: loads the bindings table from the
// settings (migrating those of older versions), registers one system-wide hot
// key per enabled, bound action, all or nothing, saves new tables, and turns
// a pressed hot key into a CaptureAction on the main thread. Main thread
// only, but for handleHotKeyEvent.
class HotkeyManager {
public:
    // The application's signature, carried by every hot key it registers.
    static constexpr quint32 signature = GlobalHotkeys::fourCharCode("VNTR");

    // Neither reads the settings nor touches the display. With registerGlobally
    // false, registration is skipped and counts as a success.
    explicit HotkeyManager(std::shared_ptr<DefaultsStore> defaults, bool registerGlobally = true);
    // Stops the manager, so no press can reach it afterwards.
    ~HotkeyManager();

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // ⌃⇧5, ⌃⇧6, ⌃⇧7 and ⌃⇧8 for full screen, area, active window and editor.
    static const Bindings& defaultBindings();
    // Virtual key codes of the digit keys 1 to 9, used by the migration.
    static const std::map<int, quint32>& legacyDigitKeyCodes();
    // Throws LabError with the first rule the table breaks: duplicates first,
    // then each binding by itself.
    static void validate(const Bindings& bindings);

    // Replaces the bindings from the settings; registers nothing. A stored
    // table that cannot be read is left in the settings as it is, and
    // problem() says which shortcuts are used instead.
    void loadBindings();
    // Loads, installs the press handler and registers; when the handler cannot
    // be installed, errorMessage says so and nothing else happens.
    void start();
    void stop();
    // Registers the current table again; errorMessage tells the outcome.
    // Always ends by calling onChange.
    void reregister();
    // Registers the enabled bindings of a table, all or nothing; throws LabError.
    void registerAll(const Bindings& bindings);
    void unregisterAll();
    // Validates, registers and stores a table, then makes it the one in force.
    // On failure throws LabError and keeps the previous table in force and
    // stored.
    void save(const Bindings& bindings);
    void setEnabledActions(const QSet<CaptureAction>& actions);

    // A press of a registered hot key, told on the hot keys' own thread:
    // answers whether it is one of ours, and if so calls onAction with its
    // action later, on the main thread.
    bool handleHotKeyEvent(GlobalHotkeys::Identity identity);

    const QSet<CaptureAction>& enabledActions() const { return m_enabledActions; }
    const Bindings& bindings() const { return m_bindings; }
    const QString& errorMessage() const { return m_errorMessage; }
    // What the user should read about the stored table after loadBindings:
    // nothing unless it could not be read.
    const std::optional<QString>& problem() const { return m_problem; }

    std::function<void(CaptureAction)> onAction;
    std::function<void()> onChange;

private:
    std::optional<Bindings> storedBindings() const;
    Bindings migratedBindings() const;

    QSet<CaptureAction> m_enabledActions;
    std::vector<GlobalHotkeys::Ref> m_refs;
    std::unique_ptr<GlobalHotkeys> m_handler;
    std::shared_ptr<DefaultsStore> m_defaults;
    bool m_registerGlobally;
    Bindings m_bindings;
    QString m_errorMessage;
    std::optional<QString> m_problem;
    // Context of the queued presses: destroyed with the manager, which drops
    // presses still waiting in the queue.
    QObject m_pressQueue;
};
