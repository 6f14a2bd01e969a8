/*
 * Builds the Settings window and keeps its controls in step with what is stored. A control's
 * handler writes through the preferences, the store, the analytics or the login item, and a
 * refused write shows an explanation and puts back the value in force. The store's change signal
 * leads to one queued pass that reads the settings back into the controls, so writes made
 * elsewhere show up too. Looks at folders run as coroutines off the main thread, and flags keep
 * them from overlapping. The pages must be built before the first refresh, which uses their labels
 * and pickers.
 */
#include "settings/SettingsController.h"

#include "analytics/Analytics.h"
#include "capture/SaveFolder.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "hotkeys/ShortcutRecorder.h"
#include "platform/Announcer.h"
#include "platform/DefaultsStore.h"
#include "platform/FileError.h"
#include "settings/ElidedLabel.h"
#include "settings/FolderPanel.h"
#include "settings/Preferences.h"
#include "settings/ScreenFit.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsNavigationController.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsStack.h"
#include "settings/SettingsSwitch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <utility>

namespace {

// The resting text of the message line, to which dismissFailure() returns after an error.
const QString shortcutsHint = QStringLiteral("Changes apply immediately. Extra shortcuts start unassigned.");
// Shown both when the stored choice names no absolute path and when a look finds the folder
// missing.
const QString folderUnavailable = QStringLiteral("Chosen folder unavailable — choose it again");

// The switches whose changes are recorded, with the name they are recorded as.
const std::map<QString, QString>& recordedSwitches() {
    // A switch outside this table changes without an event from here. Smart Capture and analytics
    // are handled before the table is consulted.
    static const std::map<QString, QString> names{
        {Preferences::autoOpenKey, QStringLiteral("auto_open")},
        {Preferences::copyOnEscapeKey, QStringLiteral("copy_on_escape")},
        {Preferences::trimShadowKey, QStringLiteral("trim_shadow")},
    };
    return names;
}

// The unavailable status leaves the switch and shares the closing text with any value the cases do
// not cover.
QString loginStatusText(LoginItem::Status status) {
    switch (status) {
    case LoginItem::Status::notRegistered:
        return QStringLiteral("Not enabled. Use one installed copy at a stable location.");
    case LoginItem::Status::enabled:
        return QStringLiteral("Enabled. Vantrel starts quietly in the tray.");
    case LoginItem::Status::requiresApproval:
        return QStringLiteral("Approval needed in your desktop's startup settings.");
    case LoginItem::Status::notFound:
        return QStringLiteral("No login item at this location. Enable startup from the installed copy.");
    case LoginItem::Status::unavailable:
        break;
    }
    return QStringLiteral("Login status unavailable. Check your desktop's startup settings.");
}

QPushButton* button(const QString& title) {
    auto* button = new QPushButton(title);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Makes a window of its own even when it has a parent, because of Qt::Window. The references to
// the preferences, hot keys, analytics and accessibility thread are kept, so those objects must
// outlive it. Without an announcer the system's one is used.
SettingsController::SettingsController(Preferences& preferences, HotkeyManager& hotkeys, Analytics& analytics,
                                       AccessibilityThread& accessibility, Unavailable unavailable, LoginItem loginItem,
                                       Announcer* announcer, QWidget* parent)
    : QWidget(parent, Qt::Window), m_preferences(preferences), m_hotkeys(hotkeys), m_analytics(analytics),
      m_accessibility(accessibility), m_unavailable(std::move(unavailable)), m_loginItem(std::move(loginItem)),
      m_announcer(announcer ? *announcer : Announcer::system()) {
    setWindowTitle(QStringLiteral("Vantrel Settings"));
    resize(900, 720);

    QList<QWidget*> pages;
    // The order of this list fixes the page numbers that selectPage() takes. A braced list is
    // evaluated from left to right, so the pages are also built in this order.
    for (SettingsStack* page : {makeGeneralPage(), makeShortcutsPage(), makeReportingPage(), makePrivacyPage()})
        pages.append(new SettingsPageView(page));
    m_navigation = new SettingsNavigationController(pages);
    m_navigation->selectPage(general);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigation);
    // On a small or scaled screen the window shrinks to fit; its pages scroll.
    ScreenFit::keep(*this, QSize(850, 620));

    // The login entry and the folder can change while another program is in front, so both are
    // read again when the application becomes active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) refreshLoginStatus();
    });
    // Queued, so a writer that stores first and adopts afterwards (the hot
    // keys) has finished by the time the controls read the settings back.
    connect(m_preferences.defaults().get(), &DefaultsStore::changed, this, [this] {
        // Several writes in a row lead to one refresh: the first queues it, and the others find it
        // pending.
        if (m_showPending) return;
        m_showPending = true;
        // With this object as the context, Qt drops the queued call if the window is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so that a change raised during it queues another
                // pass and is not lost.
                m_showPending = false;
                showStoredSettings();
            },
            Qt::QueuedConnection);
    });
    // Comes last, since it fills the folder label, the capture pickers and the login row that the
    // pages have just created.
    refreshLoginStatus();
}

SettingsController::~SettingsController() = default;

void SettingsController::selectPage(int index) { m_navigation->selectPage(index); }

// Builds the page and enters its switches and rows in the maps that later refreshes use. The
// folder and login texts set here last only until the constructor calls refreshLoginStatus().
SettingsStack* SettingsController::makeGeneralPage() {
    SettingsStack* page =
        SettingsLayout::makePage(QStringLiteral("General"), QStringLiteral("Make Vantrel fit the way you capture."));

    SettingsStack* appearance = SettingsLayout::section(QStringLiteral("Appearance"), page);
    m_appearancePicker = new QComboBox;
    m_appearancePicker->setObjectName(QStringLiteral("appearancePicker"));
    // The items must follow the numeric order of the modes: the stored mode is shown by its number
    // as index, while changeAppearance() looks the index up in allCases().
    for (const AppAppearance mode : AppAppearance::allCases())
        m_appearancePicker->addItem(mode.title());
    m_appearancePicker->setAccessibleName(QStringLiteral("Appearance"));
    m_appearancePicker->setFixedWidth(160);
    m_appearancePicker->setCurrentIndex(int(m_preferences.appearanceMode()));
    connect(m_appearancePicker, &QComboBox::activated, this, [this] { changeAppearance(); });
    addSettingRow(QStringLiteral("Appearance"), m_appearancePicker, appearance,
                  QStringLiteral("System follows your desktop’s light or dark appearance."));

    SettingsStack* capture = SettingsLayout::section(QStringLiteral("Capture & save"), page);
    makeCaptureOutputSection(capture);
    auto* folder = new QWidget;
    auto* folderLayout = new QHBoxLayout(folder);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(8);
    m_folderLabel = new ElidedLabel(QStringLiteral("Ask on first save"), 240);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    m_folderLabel->setFont(SettingsLayout::font(12, QFont::Normal));
    m_folderLabel->setForegroundRole(QPalette::PlaceholderText);
    QPushButton* choose = button(QStringLiteral("Choose…"));
    connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
    // The layout makes the folder widget the label's parent. That widget is the control registered
    // for the row, so problems are shown under m_folderLabel->parentWidget() and not under the
    // label.
    folderLayout->addWidget(m_folderLabel);
    folderLayout->addWidget(choose);
    addSettingRow(QStringLiteral("Save folder"), folder, capture);
    // The empty label leaves the accessible name unset, and addSettingRow() then takes it from the
    // row's text.
    addSettingRow(QStringLiteral("Open editor after capture"), makeSwitch(Preferences::autoOpenKey, {}), capture);
    addSettingRow(QStringLiteral("Copy edits when Escape closes the editor"),
                  makeSwitch(Preferences::copyOnEscapeKey, {}), capture);
    addSettingRow(QStringLiteral("Trim window shadow"), makeSwitch(Preferences::trimShadowKey, {}), capture);

    SettingsStack* feedback = SettingsLayout::section(QStringLiteral("Feedback & startup"), page);
    // Where no display has a notch the switch would do nothing: it keeps the
    // stored choice, disabled, and says why.
    SettingsSwitch* notch = makeSwitch(Preferences::notchFeedbackKey, {});
    // notchReceipt holds the reason why the confirmation cannot be shown, and is empty where it
    // can. The one value decides the enabled state, the accessible description and the text under
    // the row.
    notch->setEnabled(!m_unavailable.notchReceipt);
    notch->setAccessibleDescription(m_unavailable.notchReceipt.value_or(QString()));
    addSettingRow(QStringLiteral("Show confirmation below the notch"), notch, feedback,
                  m_unavailable.notchReceipt.value_or(QString()));
    QPushButton* preview = button(QStringLiteral("Preview"));
    connect(preview, &QPushButton::clicked, this, [this] {
        if (onPreviewFeedback) onPreviewFeedback();
    });
    SettingsLayout::addRow(QStringLiteral("Capture confirmation"), preview, feedback);
    m_login = new QCheckBox(QStringLiteral("Launch at login"));
    m_login->setObjectName(QStringLiteral("login"));
    // Connected to clicked, which setCheckState() does not emit, so showing a new status cannot
    // register or unregister the login item.
    connect(m_login, &QCheckBox::clicked, this, [this] { toggleLogin(); });
    SettingsLayout::addRow(QStringLiteral("Startup"), m_login, feedback);
    m_loginStatus = SettingsLayout::secondaryLabel(QString(), 12, true);
    m_loginStatus->setObjectName(QStringLiteral("loginStatus"));
    feedback->addView(m_loginStatus);

    SettingsStack* experimental = SettingsLayout::section(QStringLiteral("Experimental"), page);
    addSettingRow(QStringLiteral("Smart Capture"),
                  makeSwitch(Preferences::smartCaptureKey, QStringLiteral("Smart Capture")), experimental,
                  QStringLiteral("Capture the active window, then select an element or drag around content."));
    SettingsLayout::addNote(QStringLiteral("Set a shortcut in Shortcuts. Detection stays on this computer; support "
                                           "varies by app. Exact selection is always available."),
                            experimental);
    return page;
}

// The message line is created after the rows. That order is enough because the rows' callbacks,
// which write to it, wait for the user.
SettingsStack* SettingsController::makeShortcutsPage() {
    SettingsStack* page = SettingsLayout::makePage(
        QStringLiteral("Shortcuts"),
        QStringLiteral("Record a shortcut, then use it from any app. Your existing shortcuts stay unchanged."));
    makeShortcutsSection(page);
    QPushButton* restore = button(QStringLiteral("Restore defaults"));
    connect(restore, &QPushButton::clicked, this, [this] { resetShortcuts(); });
    page->addView(restore, Qt::AlignLeft);
    m_message = SettingsLayout::secondaryLabel(QString(), 12, true);
    m_message->setObjectName(QStringLiteral("message"));
    // Needs m_message to exist, and also sets the failure flag to its first value.
    setMessage(shortcutsHint, false);
    page->addView(m_message);
    return page;
}

// m_unavailable.reporting decides the wording: when it holds a reason, the notes say that the
// report stays on this computer and add that reason; when it is empty, they describe how a report
// is sent.
SettingsStack* SettingsController::makeReportingPage() {
    SettingsStack* page =
        SettingsLayout::makePage(QStringLiteral("Reporting"), QStringLiteral("Help us make Vantrel better."));

    SettingsStack* report = SettingsLayout::section(QStringLiteral("Report a problem"), page);
    QPushButton* reportButton = button(QStringLiteral("Report a Problem…"));
    connect(reportButton, &QPushButton::clicked, this, [this] {
        if (onReport) onReport();
    });
    SettingsLayout::addRow(QStringLiteral("Something not working?"), reportButton, report);
    // A build that cannot send promises no delivery and names no service.
    SettingsLayout::addNote(m_unavailable.reporting
                                ? QStringLiteral("Describe the issue in a report. ") + *m_unavailable.reporting
                                : QStringLiteral("Describe the issue and send it to the Vantrel team. No account or "
                                                 "Linear setup is needed. Reports stay saved on this computer until "
                                                 "delivery succeeds."),
                            report);

    SettingsStack* sent = SettingsLayout::section(QStringLiteral("What gets sent"), page);
    SettingsLayout::addNote(m_unavailable.reporting
                                ? QStringLiteral("Your description and sanitized technical diagnostics stay on this "
                                                 "computer. Screenshots and clipboard contents are never attached "
                                                 "automatically. You can review diagnostics before copying or "
                                                 "exporting a report.")
                                : QStringLiteral("Your description and sanitized technical diagnostics go through "
                                                 "Cloudflare to Vantrel’s Linear workspace. Screenshots and clipboard "
                                                 "contents are never attached automatically. You can review "
                                                 "diagnostics before sending."),
                            sent);

    SettingsStack* advanced = SettingsLayout::section(QStringLiteral("Advanced"), page);
    QPushButton* configure = button(QStringLiteral("Configure…"));
    connect(configure, &QPushButton::clicked, this, [this] {
        if (onConnectLinear) onConnectLinear();
    });
    SettingsLayout::addRow(QStringLiteral("Legacy Linear connection"), configure, advanced,
                           QStringLiteral("For older pending reports with an existing connection."));
    return page;
}

SettingsStack* SettingsController::makePrivacyPage() {
    SettingsStack* page =
        SettingsLayout::makePage(QStringLiteral("Privacy"), QStringLiteral("Your captures stay on this computer."));

    SettingsStack* usage = SettingsLayout::section(QStringLiteral("Usage & reliability"), page);
    // A build without an analytics service sends nothing: there is no
    // consent to give or withdraw, and no service to name.
    const bool canSend = m_analytics.canSend();
    SettingsSwitch* share = makeSwitch(Analytics::enabledKey, QStringLiteral("Share analytics"));
    // A build that cannot send gets a disabled switch, which switchState() also reports as off.
    share->setEnabled(canSend);
    addSettingRow(QStringLiteral("Share analytics"), share, usage,
                  canSend ? QString() : QStringLiteral("This build of Vantrel sends no usage data."));
    if (canSend)
        SettingsLayout::addNote(QStringLiteral("Share feature usage, timings and error categories with PostHog in the "
                                               "EU. Screenshots, typed text, clipboard contents, filenames and screen "
                                               "recordings are excluded. A random installation ID represents this "
                                               "computer."),
                                usage);

    SettingsStack* data = SettingsLayout::section(QStringLiteral("Your data"), page);
    SettingsLayout::addNote(QStringLiteral("Capture, editing and Smart Capture detection run locally. Vantrel does not "
                                           "upload your screenshots. ") +
                                (m_unavailable.reporting
                                     ? QStringLiteral("This build of Vantrel sends no problem reports; they stay on "
                                                      "this computer.")
                                     : QStringLiteral("Problem reports are sent only when you choose Send report.")),
                            data);
    if (canSend)
        SettingsLayout::addNote(QStringLiteral("Turning analytics off stops collection and clears queued events. "
                                               "Data already sent remains in PostHog."),
                                data);
    return page;
}

// Makes a switch that is tied to its setting by the object name alone: togglePreference() reads
// the key back from there, so the name must stay the exact key.
SettingsSwitch* SettingsController::makeSwitch(const QString& key, const QString& label) {
    auto* toggle = new SettingsSwitch;
    toggle->setObjectName(key);
    toggle->setChecked(switchState(key));
    if (!label.isEmpty()) toggle->setAccessibleName(label);
    connect(toggle, &SettingsSwitch::clicked, this, [this, toggle] { togglePreference(toggle); });
    // showStoredSettings() walks this map to set the switches again after a change.
    m_switches.emplace(key, toggle);
    return toggle;
}

// Adds a row and, with it, a line for problems that belongs to the control. The control passed
// here must be the one later given to store() or showProblem().
QWidget* SettingsController::addSettingRow(const QString& label, QWidget* control, SettingsStack* section,
                                           const QString& detail) {
    QWidget* row = SettingsLayout::addRow(label, control, section, detail);
    // A name the caller has already set stays; the row's label only fills a gap.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
    m_problems.emplace(control, SettingsLayout::addRowProblem(row));
    return row;
}

// Runs the write and tells whether it went through. Only LabError is turned into a message; other
// exceptions pass on to the caller. Putting the control back to the old value is left to the
// caller, which knows how to read it.
bool SettingsController::store(QWidget* control, const std::function<void()>& write) {
    try {
        write();
    } catch (const LabError& error) {
        showProblem(control, error.message());
        return false;
    }
    // A success also clears the message of an earlier failed attempt.
    showProblem(control, {});
    return true;
}

void SettingsController::showProblem(QWidget* control, const QString& problem) {
    // at() throws for a control that was not added through addSettingRow(), so a wrong pairing
    // does not pass unnoticed.
    QLabel* line = m_problems.at(control);
    line->setText(problem);
    // An empty problem hides the line, so the layout gives it no room.
    line->setVisible(!problem.isEmpty());
}

// The analytics switch shows what took effect once analytics runs, which
// may differ from what was asked for; in check and preview runs it shows the
// stored answer; in a build that cannot send it is off.
bool SettingsController::switchState(const QString& key) const {
    // Comes before the other two answers, so that a stored consent from another build does not
    // show as on.
    if (key == Analytics::enabledKey && !m_analytics.canSend()) return false;
    if (key == Analytics::enabledKey && m_analytics.configured()) return m_analytics.enabled();
    // Asks the store directly, with false as the last resort, where Preferences::flag() would turn
    // to its table of defaults.
    return m_preferences.defaults()->boolean(key).value_or(false);
}

void SettingsController::changeAppearance() {
    const AppAppearance chosen = AppAppearance::allCases().at(m_appearancePicker->currentIndex());
    if (!store(m_appearancePicker, [&] { m_preferences.setAppearanceMode(chosen); })) {
        // The write was refused, so the picker goes back to the stored mode and the application's
        // look is left as it was.
        m_appearancePicker->setCurrentIndex(int(m_preferences.appearanceMode()));
        return;
    }
    // Applies what is now stored, read back, so the look and the setting agree.
    AppAppearance::apply(m_preferences.appearanceMode());
}

// The one handler for all switches, told apart by their key. It writes first and acts on the
// change only when the write held: analytics shows its effective state again, Smart Capture
// enables its recorder and informs its listener, and the rest may record an event.
void SettingsController::togglePreference(SettingsSwitch* sender) {
    const QString key = sender->objectName();
    const bool on = sender->isChecked();
    // Stops before the write, so no consent is stored in a build that could not act on it.
    if (key == Analytics::enabledKey && !m_analytics.canSend()) {
        sender->setChecked(false);
        return;
    }
    try {
        // Once analytics is configured it takes the answer itself; before that the choice is only
        // stored, as for other switches.
        if (key == Analytics::enabledKey && m_analytics.configured()) {
            m_analytics.setEnabled(on);
        } else {
            m_preferences.defaults()->set(key, on);
        }
        showProblem(sender, {});
    } catch (const LabError& error) {
        // Nothing was stored: the switch goes back to what is in force.
        sender->setChecked(switchState(key));
        showProblem(sender, error.message());
        return;
    }
    if (key == Analytics::enabledKey) {
        // Enabling and disabling analytics records its own events.
        sender->setChecked(switchState(key));
        return;
    }
    if (key == Preferences::smartCaptureKey) {
        // Done at once, without waiting for the queued refresh, so the shortcut can be recorded as
        // soon as the switch is on.
        if (const auto recorder = m_recorders.find(CaptureAction::smart); recorder != m_recorders.end())
            recorder->second->setEnabled(on);
        if (onExperimentalChange) onExperimentalChange();
        return;
    }
    if (const auto recorded = recordedSwitches().find(key); recorded != recordedSwitches().end()) {
        m_analytics.track(AnalyticsEvent::preference,
                          {{AnalyticsField::preference, recorded->second}, {AnalyticsField::enabled, on}});
    }
}

// The panel starts in the folder saves go into once a look off the main
// thread has found it there. One panel at a time; a folder that did not
// answer in it shows by the folder row as the others do.
QCoro::Task<> SettingsController::chooseFolder() {
    if (m_choosingFolder) co_return;
    // Set before the first suspension, so a second click during the look or with the panel open
    // ends at the check above.
    m_choosingFolder = true;
    const std::optional<QString> folder = m_preferences.saveFolder();
    bool there = false;
    // A folder that is missing or does not answer leaves this false, and the panel is then given
    // no starting folder.
    if (folder) there = co_await SaveFolder::look(*folder, this) == SaveFolder::Presence::folder;
    auto* panel = new FolderPanel({.title = QStringLiteral("Choose Save Folder"),
                                   .acceptLabel = QStringLiteral("Choose Save Folder"),
                                   .folder = there ? *folder : QString()},
                                  *this);
    std::optional<QString> chosen;
    QString problem;
    // The error is kept as text, so the flag below is cleared on this path too and the button
    // works again.
    try {
        chosen = co_await FolderPanel::answer(this, panel);
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    // Cleared before the folder is stored: the panel is finished, and the look that follows does
    // not block another choice.
    m_choosingFolder = false;
    // With neither a problem nor a choice nothing happens, and the previous folder stays in force.
    if (!problem.isEmpty())
        showProblem(m_folderLabel->parentWidget(), QStringLiteral("Could not remember that folder: ") + problem);
    else if (chosen)
        co_await storeFolder(*chosen);
}

// The chosen folder is looked at off the main thread before it is
// remembered. The failure shows by the folder row, on the page the user is
// looking at.
QCoro::Task<> SettingsController::storeFolder(QString folder) {
    // The folder is taken by value, so the coroutine holds its own copy while it is suspended.
    const SaveFolder::Presence presence = co_await SaveFolder::look(folder, this);
    QString problem;
    // Silent and missing folders are refused with their own messages; only the remaining answer
    // reaches setSaveFolder(), which relies on this check and does not look for itself.
    if (presence == SaveFolder::Presence::silent) {
        problem = SaveFolder::silence(folder).message();
    } else if (presence == SaveFolder::Presence::missing) {
        // ENOENT is supplied by hand, because the look returns a presence and no error number.
        problem = FileError::whileSaving(ENOENT, folder, QString()).message();
    } else {
        try {
            m_preferences.setSaveFolder(folder);
        } catch (const LabError& error) {
            problem = error.message();
        }
    }
    // Looked up after the wait. It is the widget that makeGeneralPage() registered for the row.
    QWidget* folderRow = m_folderLabel->parentWidget();
    if (!problem.isEmpty()) {
        showProblem(folderRow, QStringLiteral("Could not remember that folder: ") + problem);
        co_return;
    }
    showProblem(folderRow, {});
    // Updates the label now, ahead of the queued pass that the write sets off.
    refreshLoginStatus();
    // The event says only that a folder was chosen; the path is not part of it.
    m_analytics.track(AnalyticsEvent::preference,
                      {{AnalyticsField::preference, QStringLiteral("save_folder")}, {AnalyticsField::enabled, true}});
}

// Does more than its name says: it also shows the save folder, starts a look at it and refreshes
// the capture pickers. That makes it the common last step after a change and whenever the
// application becomes active.
void SettingsController::refreshLoginStatus() {
    const std::optional<QString> folder = m_preferences.saveFolder();
    // No folder means that something is stored but names no absolute path; without a choice the
    // download folder is shown.
    m_folderLabel->setText(folder ? QDir::toNativeSeparators(*folder) : folderUnavailable);
    m_folderLabel->setToolTip(m_folderLabel->text());
    m_folderLabel->updateGeometry();
    // Started after the label is set and not awaited. In the other order the stored path could
    // cover the news that the folder is gone.
    lookAtFolder();
    refreshCapturePickers();
    showLoginStatus(m_loginItem.status());
}

// The label shows the folder as stored at once; a chosen folder that a
// look off the main thread then finds gone is named so. One look at a time:
// a refresh during a look asks for another once it ends, whose answer
// counts instead.
QCoro::Task<> SettingsController::lookAtFolder() {
    // Set before the check for a running look, since that is how a second caller leaves its
    // request. If a refresh comes during a look at folder A after B was chosen, the answer for A
    // is dropped and the loop turns to B.
    m_lookAtFolderAgain = true;
    if (m_lookingAtFolder) co_return;
    m_lookingAtFolder = true;
    while (std::exchange(m_lookAtFolderAgain, false)) {
        const std::optional<QString> folder = m_preferences.bookmarkedSaveFolder();
        // Only a chosen folder is looked at, as the default one need not exist yet. The continue
        // returns to the loop condition, which ends the loop unless another look was asked for.
        if (!folder) continue;
        const SaveFolder::Presence presence = co_await SaveFolder::look(*folder, this);
        // A folder that does not answer keeps its path on the label; only one found missing is
        // replaced by the notice.
        if (presence != SaveFolder::Presence::missing || m_lookAtFolderAgain) continue;
        m_folderLabel->setText(folderUnavailable);
        m_folderLabel->setToolTip(folderUnavailable);
        m_folderLabel->updateGeometry();
    }
    m_lookingAtFolder = false;
}

// The checkbox shows three states, with the partial mark for an entry that waits for approval.
void SettingsController::showLoginStatus(LoginItem::Status status) {
    switch (status) {
    case LoginItem::Status::enabled:
        m_login->setCheckState(Qt::Checked);
        break;
    case LoginItem::Status::requiresApproval:
        m_login->setCheckState(Qt::PartiallyChecked);
        break;
    default:
        // Showing the partial mark turns on QCheckBox's third state, so it is switched off here
        // before the box is cleared.
        m_login->setTristate(false);
        m_login->setCheckState(Qt::Unchecked);
    }
    m_loginStatus->setText(loginStatusText(status));
}

// What the checkbox shows is not consulted: the entry's state decides.
void SettingsController::toggleLogin() {
    const LoginItem::Status before = m_loginItem.status();
    try {
        // An entry waiting for approval counts as registered, so a click on the partial mark
        // removes it and does not register it again.
        if (before == LoginItem::Status::enabled || before == LoginItem::Status::requiresApproval) {
            m_loginItem.unregisterItem();
        } else {
            m_loginItem.registerItem();
        }
    } catch (const LabError& error) {
        m_analytics.track(AnalyticsEvent::preferenceFail,
                          {{AnalyticsField::preference, QStringLiteral("launch_at_login")},
                           {AnalyticsField::error, Analytics::classifyError(error)}});
        refreshLoginStatus();
        // Has to follow the refresh, which writes the ordinary status text into the same label and
        // would cover the error.
        m_loginStatus->setText(QStringLiteral("Startup could not be changed: ") + error.message());
        return;
    }
    // Asked again, because registering need not enable the entry: if it now waits for approval,
    // the event records enabled as false.
    const LoginItem::Status after = m_loginItem.status();
    m_analytics.track(AnalyticsEvent::preference, {{AnalyticsField::preference, QStringLiteral("launch_at_login")},
                                                   {AnalyticsField::enabled, after == LoginItem::Status::enabled}});
    refreshLoginStatus();
}

// Reads the stored settings into the controls after a change from any source. It sets values only
// and leaves the problem lines alone, so an explanation the user has not acted on stays.
void SettingsController::showStoredSettings() {
    for (const auto& [key, toggle] : m_switches)
        toggle->setChecked(switchState(key));
    m_appearancePicker->setCurrentIndex(int(m_preferences.appearanceMode()));
    // The recorder has to follow the switch here as well, since the setting may have been changed
    // outside this window.
    if (const auto recorder = m_recorders.find(CaptureAction::smart); recorder != m_recorders.end())
        recorder->second->setEnabled(m_preferences.experimentalSmartCapture());
    showBindingsInForce();
    refreshLoginStatus();
}

void SettingsController::setMessage(const QString& text, bool failure) {
    SettingsLayout::setFailureColour(m_message, failure);
    m_message->setText(text);
    // Remembered for dismissFailure(), which cannot tell an error from a notice by the text.
    m_messageIsFailure = failure;
}

void SettingsController::dismissFailure() {
    // An ordinary message stays; only a failure gives way to the hint.
    if (m_messageIsFailure) setMessage(shortcutsHint, false);
}

void SettingsController::closeEvent(QCloseEvent* event) {
    // A window closed in the middle of a recording must not leave the hot
    // keys suspended.
    endEditing();
    // Comes after the editing has ended, so the hot keys are registered with no recording left
    // open, and before the rows are refreshed to show the bindings in force.
    m_hotkeys.reregister();
    showBindingsInForce();
    QWidget::closeEvent(event);
}
