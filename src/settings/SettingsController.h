#pragma once

#include "hotkeys/Bindings.h"
#include "settings/LoginItem.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>

class AccessibilityThread;
class Analytics;
class Announcer;
class ElidedLabel;
class HotkeyManager;
class Preferences;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class SettingsNavigationController;
class SettingsStack;
class SettingsSwitch;
class ShortcutRecorder;

// The Settings window: four pages (General, Shortcuts, Reporting, Privacy)
// that show the current settings and turn every change of a control into a
// write to the preferences, a call into another part of the application or
// one of the owner's callbacks. It is made once and kept: closing only hides
// it. Its controls follow the settings store's change notification, so a
// value changed elsewhere (the tray menu, another window) shows here too.
// Main thread only.
class SettingsController : public QWidget {
public:
    // The sidebar rows, which selectPage takes.
    enum Page { general, shortcuts, reporting, privacy };

    // The choices that can do nothing here, each with the sentence that says
    // why; none for a choice that works.
    struct Unavailable {
        // This build cannot send problem reports: the Reporting and Privacy
        // pages say so instead of promising a delivery.
        std::optional<QString> reporting;
        // No display has a notch to show the confirmation below: its switch
        // is disabled with this reason beside it.
        std::optional<QString> notchReceipt;
    };

    // Builds the window and its pages without showing it. The preferences,
    // hot keys, analytics, accessibility thread (which turning accessibility
    // on prepares) and announcer must outlive it.
    SettingsController(Preferences& preferences, HotkeyManager& hotkeys, Analytics& analytics,
                       AccessibilityThread& accessibility, Unavailable unavailable,
                       LoginItem loginItem = LoginItem::forThisApplication(), Announcer* announcer = nullptr,
                       QWidget* parent = nullptr);
    ~SettingsController() override;

    // Called by the "Report a Problem…", "Preview" and "Configure…" buttons
    // and after the Smart Capture switch changed; missing ones do nothing.
    std::function<void()> onReport;
    std::function<void()> onPreviewFeedback;
    std::function<void()> onExperimentalChange;
    std::function<void()> onConnectLinear;

    void selectPage(int index);
    // Brings the save-folder label, the capture pickers and the start-at-login
    // controls up to date; the owner calls it each time it shows the window.
    // The label shows the folder as stored, without waiting for a look at it.
    void refreshLoginStatus();
    // Selects the stored values in the output, format and override pickers.
    void refreshCapturePickers();

    // Saves the table with one action's shortcut changed (none clears it) and
    // reports the outcome in the Shortcuts page's message line.
    void setShortcut(CaptureAction action, const std::optional<Shortcut>& shortcut);
    // The actions of the "•••" menus, by action number; a number that names
    // no action does nothing.
    void clearShortcut(quint32 actionNumber);
    void resetShortcut(quint32 actionNumber);
    // "Restore defaults".
    void resetShortcuts();
    void applyBindings(const Bindings& bindings, const QString& message);
    // The Shortcuts page's message line; a failure shows in the failure colour.
    void setMessage(const QString& text, bool failure);
    // A refusal's sentence gives way to the page's hint once the user moves on.
    void dismissFailure();

    // "Enable Accessibility…": turns the desktop's accessibility on, which
    // Capture and paste needs of the app it pastes into, and says in the
    // Shortcuts page's message line what was done, or how to do it where it
    // could not be done.
    void enablePasteAccessibility();

    SettingsNavigationController* navigation() const { return m_navigation; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsStack* makeGeneralPage();
    SettingsStack* makeShortcutsPage();
    SettingsStack* makeReportingPage();
    SettingsStack* makePrivacyPage();
    void makeCaptureOutputSection(SettingsStack* section);
    void makeShortcutsSection(SettingsStack* page);
    ShortcutRecorder* makeRecorder(CaptureAction action);
    QToolButton* makeShortcutOptionsMenu(CaptureAction action);
    SettingsSwitch* makeSwitch(const QString& key, const QString& label);
    // Adds a row whose control writes a setting, with a line under its label
    // that says when the write failed.
    QWidget* addSettingRow(const QString& label, QWidget* control, SettingsStack* section, const QString& detail = {});

    void changeAppearance();
    void changeCaptureOutput();
    void changeCaptureFormat();
    void changeModeOutput(QComboBox* picker);
    void toggleShortcutDetails(QToolButton* disclosure);
    void togglePreference(SettingsSwitch* sender);
    QCoro::Task<> chooseFolder();
    QCoro::Task<> storeFolder(QString folder);
    QCoro::Task<> lookAtFolder();
    void toggleLogin();
    void showLoginStatus(LoginItem::Status status);

    // Stops a recording still going on.
    void endEditing();
    void showBindingsInForce();
    // Shows every control bound to a setting as the store now has it.
    void showStoredSettings();
    bool switchState(const QString& key) const;
    // Runs a settings write; when it fails, says why under the control's
    // label and answers false, else clears that line.
    bool store(QWidget* control, const std::function<void()>& write);
    void showProblem(QWidget* control, const QString& problem);

    Preferences& m_preferences;
    HotkeyManager& m_hotkeys;
    Analytics& m_analytics;
    AccessibilityThread& m_accessibility;
    const Unavailable m_unavailable;
    const LoginItem m_loginItem;
    Announcer& m_announcer;

    std::map<CaptureAction, ShortcutRecorder*> m_recorders;
    QComboBox* m_captureOutputPicker = nullptr;
    QComboBox* m_fileFormatPicker = nullptr;
    QComboBox* m_appearancePicker = nullptr;
    std::map<CaptureAction, QComboBox*> m_outputPickers;
    std::map<QToolButton*, QWidget*> m_shortcutDisclosures;
    std::map<QString, SettingsSwitch*> m_switches;
    std::map<QWidget*, QLabel*> m_problems;
    QLabel* m_message = nullptr;
    bool m_messageIsFailure = false;
    ElidedLabel* m_folderLabel = nullptr;
    // Set from a click on "Choose…" until its panel ends; while the label's
    // look runs, and when another is asked for meanwhile.
    bool m_choosingFolder = false;
    bool m_lookingAtFolder = false;
    bool m_lookAtFolderAgain = false;
    QCheckBox* m_login = nullptr;
    QLabel* m_loginStatus = nullptr;
    SettingsNavigationController* m_navigation = nullptr;
    // Set while a refresh of the controls from the store is queued.
    bool m_showPending = false;
};
