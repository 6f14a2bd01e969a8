/*
 * Drives the Settings window through its own controls and checks what each action leaves behind:
 * the value in the store, the text and state shown, and the events recorded. Controls are found by
 * object name, which for a switch is also its store key and for a shortcut row ends in the
 * action's number. The fixture makes the window at its first use, so a test that needs a state to
 * exist beforehand sets it up first, and a test about later changes asks for the window first.
 * Tests that need other analytics or another login item build the window by hand. Work that ends
 * later is waited for with a deadline.
 */
#include "settings/SettingsController.h"

#include "document/LabError.h"
#include "hotkeys/ShortcutRecorder.h"
#include "platform/AccessibilityThread.h"
#include "platform/DefaultsStore.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsSwitch.h"

#include "HungFileSystem.h"
#include "SettingsFixture.h"
#include "TestSupport.h"
#include "UnwritableSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;

// Reduces events to their names, so that one comparison covers their number and order and a
// failure can print them.
QStringList names(const QList<SettingsFixture::Event>& events) {
    QStringList all;
    for (const auto& event : events)
        all.append(event.name);
    return all;
}

// Chooses an item of a pop-up as a user does.
void choose(QComboBox* picker, int index) {
    // The index is set before the signal goes out, so a handler that reads the picker's current
    // item finds the new one. Qt emits activated only for a user's choice, not for
    // setCurrentIndex, hence the emission by hand.
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// Reads the colour through the role the label paints its text with, so the result can be compared
// with SettingsLayout::failureColour.
QColor textColour(const QLabel* label) { return label->palette().color(label->foregroundRole()); }

// Clicks the save folder's "Choose…" and gives Qt's panel, which shows
// where there is no session bus, once it opens.
QFileDialog* openFolderPanel(SettingsFixture& fixture) {
    // The click comes first, since the panel exists only as its result. Callers assert that the
    // pointer is not null before they use it.
    fixture.chooseFolder();
    return fixture.qtFolderPanel();
}

// Chooses in Qt's panel as the user does: the folder typed in its name
// field, then its accept button.
void typeAndChoose(QFileDialog* panel, const QString& folder) {
    SettingsFixture::typeName(panel, folder);
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // through the base pointer it still runs the file dialog's own checks of the typed name.
    static_cast<QDialog*>(panel)->accept();
}

// Nothing is stored before the controls are read, so what they show comes from the defaults and
// not from an earlier choice.
TEST(SettingsPages, FreshSwitchesShowTheRegisteredDefaults) {
    SettingsFixture fixture;
    struct Expected {
        // Serves both as the store's key and as the switch's object name.
        const char16_t* key;
        bool on;
    };
    for (const Expected expected :
         {Expected{u"autoOpen", true}, Expected{u"copyOnEscape", true}, Expected{u"trimShadow", false},
          Expected{u"notchFeedback", false}, Expected{u"experimentalSmartCapture", false}}) {
        const QString key = QString::fromUtf16(expected.key);
        SettingsSwitch* toggle = fixture.find<SettingsSwitch>(key);
        // Asserted rather than expected, because the next line dereferences the pointer.
        ASSERT_NE(toggle, nullptr) << key.toStdString();
        EXPECT_EQ(toggle->isChecked(), expected.on) << key.toStdString();
    }
    EXPECT_EQ(fixture.find<QComboBox>(u"appearancePicker"_qs)->currentText(), u"System"_qs);
    EXPECT_EQ(fixture.find<QComboBox>(u"captureOutputPicker"_qs)->currentText(), u"Copy to clipboard"_qs);
    EXPECT_EQ(fixture.find<QComboBox>(u"fileFormatPicker"_qs)->currentText(), u"PNG"_qs);
    EXPECT_EQ(fixture.find<QLabel>(u"folderLabel"_qs)->text(),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_TRUE(fixture.find<SettingsSwitch>(Analytics::enabledKey)->isChecked());
    // A switch carries no caption that could be read from it here, so its accessible name is
    // checked by itself.
    EXPECT_EQ(fixture.find<SettingsSwitch>(u"experimentalSmartCapture"_qs)->accessibleName(), u"Smart Capture"_qs);
    EXPECT_EQ(fixture.find<SettingsSwitch>(u"notchFeedback"_qs)->accessibleName(),
              u"Show confirmation below the notch"_qs);
}

// The value is read back twice, from the store under its key and through Preferences, so a switch
// that wrote under another key than the one Preferences reads would fail. Unlike the switches of
// RecordedSwitch, this one must leave the event list empty.
TEST(SettingsPages, TheNotchSwitchStoresItsValueAndRecordsNothing) {
    SettingsFixture fixture;
    fixture.find<SettingsSwitch>(u"notchFeedback"_qs)->click();
    EXPECT_EQ(fixture.suite.store->boolean(u"notchFeedback"_qs), true);
    EXPECT_TRUE(fixture.preferences.notchFeedback());
    EXPECT_TRUE(fixture.events.isEmpty()) << names(fixture.events).join(u' ').toStdString();
}

// The 5 in the object names is the number of A::smart. The switch governs the recorder of that row
// alone: the output picker and the options button are enabled while Smart Capture is still off.
TEST(SettingsPages, TheSmartCaptureSwitchEnablesItsRecorderAndTellsTheOwner) {
    SettingsFixture fixture;
    int changes = 0;
    fixture.window().onExperimentalChange = [&] { ++changes; };
    auto* recorder = fixture.find<ShortcutRecorder>(u"recorder.5"_qs);
    ASSERT_NE(recorder, nullptr);
    EXPECT_FALSE(recorder->isEnabled());
    EXPECT_TRUE(fixture.find<QComboBox>(u"outputPicker.5"_qs)->isEnabled());
    EXPECT_TRUE(fixture.find<QToolButton>(u"options.5"_qs)->isEnabled());
    fixture.find<SettingsSwitch>(u"experimentalSmartCapture"_qs)->click();
    EXPECT_TRUE(fixture.preferences.experimentalSmartCapture());
    EXPECT_TRUE(recorder->isEnabled());
    // One click must reach the owner exactly once; a second notification, for instance from the
    // window refreshing itself after the store changed, would make this 2.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(fixture.events.isEmpty());
}

// One switch whose click is recorded. The stored key and the name in the event are spelt
// differently, as with autoOpen and auto_open, so the row holds both.
struct RecordedSwitchRow {
    const char* name;
    const char16_t* key;
    const char16_t* preference;
    // The opposite of the registered default, as a single click flips it: autoOpen starts on and
    // ends false, trimShadow starts off and ends true.
    bool onAfterClick;
};

class RecordedSwitch : public testing::TestWithParam<RecordedSwitchRow> {};

TEST_P(RecordedSwitch, StoresAndRecordsOnePreferenceEvent) {
    const RecordedSwitchRow& row = GetParam();
    SettingsFixture fixture;
    fixture.find<SettingsSwitch>(QString::fromUtf16(row.key))->click();
    EXPECT_EQ(fixture.suite.store->boolean(QString::fromUtf16(row.key)), row.onAfterClick);
    // Asserted before the elements are read, since indexing an empty list would be out of bounds.
    ASSERT_EQ(fixture.events.size(), 1);
    EXPECT_EQ(fixture.events[0].name, u"settings:preference_update"_qs);
    EXPECT_EQ(fixture.events[0].properties.value(u"preference_name"_qs), QString::fromUtf16(row.preference));
    EXPECT_EQ(fixture.events[0].properties.value(u"is_enabled"_qs), row.onAfterClick);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordedSwitch,
                         testing::Values(RecordedSwitchRow{"auto_open", u"autoOpen", u"auto_open", false},
                                         RecordedSwitchRow{"copy_on_escape", u"copyOnEscape", u"copy_on_escape", false},
                                         RecordedSwitchRow{"trim_shadow", u"trimShadow", u"trim_shadow", true}),
                         TestSupport::RowName());

// The first click turns sharing off, because the default is on, and the second turns it back on.
// Each time both Analytics and the switch are asked, so the two cannot drift apart. Neither
// direction adds an event of its own.
TEST(SettingsPages, TheAnalyticsSwitchGoesThroughAnalyticsAndShowsWhatTookEffect) {
    SettingsFixture fixture;
    SettingsSwitch* share = fixture.find<SettingsSwitch>(Analytics::enabledKey);
    share->click();
    EXPECT_FALSE(fixture.analytics.enabled());
    EXPECT_EQ(fixture.suite.store->boolean(Analytics::enabledKey), false);
    EXPECT_FALSE(share->isChecked());
    share->click();
    EXPECT_TRUE(fixture.analytics.enabled());
    EXPECT_TRUE(share->isChecked());
    EXPECT_TRUE(fixture.events.isEmpty());
}

// A build made without an analytics service: there is no consent to give
// or withdraw, so the switch is off and disabled, says why, and stores nothing.
TEST(SettingsPages, TheAnalyticsSwitchOfABuildThatCannotSendIsDisabledAndSaysSo) {
    ScratchSuite suite;
    // Consent is stored as given, so the unchecked switch below shows that the window goes by
    // whether analytics can send and not by the stored value alone.
    suite.store->set(Analytics::enabledKey, true);
    Preferences preferences(suite.store);
    HotkeyManager hotkeys(suite.store, false);
    // The empty third argument is the sink. Without one there is nowhere to send to, which is the
    // case under test.
    Analytics analytics(
        suite.store, [] { return 0.0; }, {}, AnalyticsService{});
    analytics.start();
    // The locals are destroyed in reverse order, so the window goes before the preferences,
    // hotkeys and analytics it was given. The login item gets a unique path, which keeps the
    // user's own startup entry out of the test.
    SettingsController window(preferences, hotkeys, analytics, AccessibilityThread::shared(), {},
                              LoginItem(TestSupport::uniquePath(u"autostart-"_qs), SettingsFixture::program()));
    SettingsSwitch* share = window.findChild<SettingsSwitch*>(Analytics::enabledKey);
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isEnabled());
    EXPECT_FALSE(share->isChecked());
    QStringList lines;
    // Only labels under the switch's own parent are gathered, so the sentence must stand beside
    // the switch and not just somewhere in the window.
    for (const QLabel* label : share->parentWidget()->findChildren<QLabel*>())
        lines.append(label->text());
    EXPECT_TRUE(lines.contains(u"This build of Vantrel sends no usage data."_qs)) << lines.join(u'|').toStdString();
    share->click();
    EXPECT_FALSE(share->isChecked());
    // With true still stored, a click that wrote true again would go unnoticed. Once the value is
    // removed, any write by the second click shows as a stored value.
    suite.store->remove(Analytics::enabledKey);
    share->click();
    EXPECT_FALSE(suite.store->hasStoredValue(Analytics::enabledKey));
    EXPECT_FALSE(analytics.enabled());
}

// The Privacy page speaks of the analytics service, and of what it keeps,
// only in a build that has one.
struct PrivacyRow {
    std::string name;
    // Decides whether Analytics gets a sink, and with it which of the two sets of texts is
    // expected.
    bool hasService;
};

class PrivacyTexts : public testing::TestWithParam<PrivacyRow> {};

TEST_P(PrivacyTexts, NameTheAnalyticsServiceOnlyWhenTheBuildHasOne) {
    const bool hasService = GetParam().hasService;
    ScratchSuite suite;
    Preferences preferences(suite.store);
    HotkeyManager hotkeys(suite.store, false);
    const auto clock = [] { return 0.0; };
    // Both cases pass the same AnalyticsService, so the sink alone makes the difference: a
    // function that does nothing is enough to count as a service, an empty one is not.
    Analytics analytics(suite.store, clock,
                        hasService ? Analytics::Sink([](const QString&, const QVariantMap&) {}) : Analytics::Sink(),
                        AnalyticsService{});
    // Checked first, because the texts mean nothing if the build is not the kind the row asks for.
    ASSERT_EQ(analytics.canSend(), hasService);
    analytics.start();
    SettingsController window(preferences, hotkeys, analytics, AccessibilityThread::shared(), {},
                              LoginItem(TestSupport::uniquePath(u"autostart-"_qs), SettingsFixture::program()));
    // Takes the labels of the whole window, whichever page they are on and whether or not they
    // show, since findChildren searches all levels.
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts.append(label->text());
    const std::string shown = texts.join(u'|').toStdString();
    EXPECT_EQ(texts.contains(u"Share feature usage, timings and error categories with PostHog in the EU. Screenshots, "
                             u"typed text, clipboard contents, filenames and screen recordings are excluded. A random "
                             u"installation ID represents this computer."_qs),
              hasService)
        << shown;
    EXPECT_EQ(texts.contains(u"Turning analytics off stops collection and clears queued events. Data already sent "
                             u"remains in PostHog."_qs),
              hasService)
        << shown;
    EXPECT_EQ(texts.contains(u"This build of Vantrel sends no usage data."_qs), !hasService) << shown;
    // The comparisons above need whole sentences to match. This one looks for the name inside any
    // label, so a differently worded mention in a build without a service fails too.
    EXPECT_EQ(texts.filter(u"PostHog"_qs).isEmpty(), !hasService) << shown;
}

INSTANTIATE_TEST_SUITE_P(Builds, PrivacyTexts,
                         testing::Values(PrivacyRow{"with_an_analytics_service", true},
                                         PrivacyRow{"without_one", false}),
                         TestSupport::RowName());

// This program runs without a message bus: the button says exactly how to
// turn accessibility on instead.
TEST(SettingsShortcuts, EnableAccessibilityWithoutABusSaysHowToTurnItOn) {
    // Removed before the fixture exists, so nothing made below can pick up a bus address. The
    // variable belongs to the process and this test does not put it back.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    SettingsFixture fixture;
    QLabel* message = fixture.find<QLabel>(u"message"_qs);
    // Remembered so that the wait below ends at the first change of text, whatever it says. The
    // comparison that follows then reports a wrong sentence in full instead of a mere timeout.
    const QString before = message->text();
    fixture.find<QPushButton>(u"enablePasteAccessibility"_qs)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->text() != before; }, TestSupport::stateDeadline));
    EXPECT_EQ(message->text(),
              u"Vantrel could not turn accessibility on: this session has no message bus. Turn on assistive "
              u"technologies in your desktop’s accessibility settings, or run “gsettings set "
              u"org.gnome.desktop.interface toolkit-accessibility true”, then restart the app you paste into."_qs);
    EXPECT_EQ(textColour(message), SettingsLayout::failureColour);
}

// Clicks the same switch twice, first with the settings unwritable and then with them writable
// again. The first click must leave it off with the reason beside it; the second must store the
// value and hide the reason.
TEST(SettingsPages, AFailedWriteShowsByItsSwitchAndTheSwitchShowsWhatIsStored) {
    SettingsFixture fixture;
    SettingsSwitch* trim = fixture.find<SettingsSwitch>(u"trimShadow"_qs);
    {
        // The settings are unwritable for as long as this object lives, so the inner block marks
        // exactly the failing part.
        const UnwritableSettings unwritable;
        // The click would turn the switch on, but the write fails and it must fall back to off.
        // That is also why the second click, after the block, turns it on and not off.
        trim->click();
        EXPECT_FALSE(trim->isChecked());
        QLabel* problem = SettingsFixture::problemOf(trim);
        ASSERT_NE(problem, nullptr);
        EXPECT_FALSE(problem->isHidden());
        EXPECT_EQ(problem->text(), unwritable.failure());
    }
    EXPECT_FALSE(fixture.preferences.trimShadow());
    // A failed write of a switch leaves no event at all, unlike a failed change of the login item
    // or of the shortcuts, which records settings:preference_fail.
    EXPECT_TRUE(fixture.events.isEmpty());
    trim->click();
    EXPECT_TRUE(fixture.preferences.trimShadow());
    EXPECT_TRUE(SettingsFixture::problemOf(trim)->isHidden());
}

TEST(SettingsPages, AValueChangedElsewhereShowsInTheOpenWindow) {
    SettingsFixture fixture;
    // Makes the window before the values change. Made afterwards, it would simply read the new
    // values and the test would show nothing about updates.
    fixture.window();
    fixture.preferences.setNotchFeedback(true);
    fixture.preferences.setExperimentalSmartCapture(true);
    fixture.preferences.setCaptureOutput(CaptureOutput::both);
    fixture.preferences.setOutputOverride(CaptureOutput::editor, A::window);
    // Saving replaces the whole table, not one row: Area gets Ctrl+Alt+5, and the row of action 1,
    // which the new table does not mention, falls back to “Record shortcut”.
    fixture.hotkeys.save({{A::area, Shortcut{23, Shortcut::control | Shortcut::option, u"5"_qs}}});
    // Runs the event loop once, so that updates queued by the changes above reach the controls
    // before they are read.
    QTest::qWait(0);
    EXPECT_TRUE(fixture.find<SettingsSwitch>(u"notchFeedback"_qs)->isChecked());
    EXPECT_TRUE(fixture.find<SettingsSwitch>(u"experimentalSmartCapture"_qs)->isChecked());
    EXPECT_TRUE(fixture.find<ShortcutRecorder>(u"recorder.5"_qs)->isEnabled());
    EXPECT_EQ(fixture.find<QComboBox>(u"captureOutputPicker"_qs)->currentText(), u"Copy and save"_qs);
    EXPECT_EQ(fixture.find<QComboBox>(u"outputPicker.3"_qs)->currentText(), u"Keep in Vantrel"_qs);
    EXPECT_EQ(fixture.find<ShortcutRecorder>(u"recorder.2"_qs)->text(), u"Ctrl+Alt+5"_qs);
    EXPECT_EQ(fixture.find<ShortcutRecorder>(u"recorder.1"_qs)->text(), u"Record shortcut"_qs);
}

// In this picker index 2 is dark and index 0 is System.
TEST(SettingsPages, TheAppearancePickerStoresAndAppliesTheMode) {
    SettingsFixture fixture;
    QComboBox* picker = fixture.find<QComboBox>(u"appearancePicker"_qs);
    choose(picker, 2);
    EXPECT_EQ(fixture.preferences.appearanceMode(), AppAppearance::dark);
    // Lightness runs from 0 to 255, so a window colour below 100 is a dark one. The palette is the
    // application's, which shows that the mode was applied and not only stored.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    // Goes back to System both to see that choice stored by name and so as not to leave the dark
    // mode chosen for the whole application.
    choose(picker, 0);
    EXPECT_EQ(fixture.suite.store->string(u"appearanceMode"_qs), u"system"_qs);
    EXPECT_TRUE(fixture.events.isEmpty());
}

// Where no session bus is, the panel is Qt's: window-modal over Settings,
// and never the platform's own.
TEST(SettingsPages, AChosenFolderIsStoredShownAndRecorded) {
    SettingsFixture fixture;
    fixture.window().show();
    QTemporaryDir folder;
    QFileDialog* panel = openFolderPanel(fixture);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), u"Choose Save Folder"_qs);
    EXPECT_EQ(panel->windowTitle(), u"Choose Save Folder"_qs);
    typeAndChoose(panel, folder.path());
    // The choice is stored some time after the panel is accepted, so the preference is polled. The
    // label and the event are read only once it has changed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fixture.preferences.saveFolder() == folder.path(); }, TestSupport::stateDeadline));
    EXPECT_EQ(fixture.find<QLabel>(u"folderLabel"_qs)->text(), folder.path());
    ASSERT_EQ(names(fixture.events), QStringList{u"settings:preference_update"_qs});
    EXPECT_EQ(fixture.events[0].properties.value(u"preference_name"_qs), u"save_folder"_qs);
    EXPECT_FALSE(SettingsFixture::problemOf(fixture.find<QWidget>(u"folderLabel"_qs))->isVisibleTo(&fixture.window()));
}

// Nothing typed chooses the folder the panel shows, which starts in the
// save folder.
TEST(SettingsPages, QtsPanelStartsInTheSaveFolderAndChoosesTheFolderItShows) {
    SettingsFixture fixture;
    QTemporaryDir first;
    // Set before the panel opens, because the panel takes its starting folder at that moment.
    fixture.preferences.setSaveFolder(first.path());
    fixture.window().show();
    QFileDialog* panel = openFolderPanel(fixture);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), first.path());
    QTemporaryDir second;
    // Moves the panel to a different folder than the one it started in. If the start folder were
    // chosen instead of the one shown, the wait below would run out.
    panel->setDirectory(second.path());
    typeAndChoose(panel, QString());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fixture.preferences.saveFolder() == second.path(); }, TestSupport::stateDeadline));
}

// A name that is no folder is named so in Qt's panel, which stays open;
// nothing is stored.
TEST(SettingsPages, ANameThatIsNoFolderIsNamedSoInQtsPanel) {
    SettingsFixture fixture;
    fixture.window().show();
    QFileDialog* panel = openFolderPanel(fixture);
    ASSERT_NE(panel, nullptr);
    // The path is made up and nothing is created there, so the panel cannot find a folder under
    // it.
    const QString missing = TestSupport::uniquePath(u"missing-"_qs);
    typeAndChoose(panel, missing);
    // Assigned inside the predicate of the wait, which ends as soon as the panel has a message
    // box. It stays null on a timeout, and the assertion then stops the test before the box is
    // used.
    QMessageBox* warning = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (warning = panel->findChild<QMessageBox*>()); }, TestSupport::stateDeadline));
    // The panel names just the last part of the path, not the whole of what was typed.
    EXPECT_EQ(warning->text(), QFileInfo(missing).fileName() + u"\nFolder not found."_qs);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(fixture.suite.store->hasStoredValue(u"saveFolderBookmark"_qs));
    EXPECT_TRUE(fixture.events.isEmpty());
    // The refusal leaves the panel open, so the test closes it itself.
    panel->reject();
}

TEST(SettingsPages, AFolderThatIsGoneIsNamedSoWhenTheApplicationBecomesActive) {
    SettingsFixture fixture;
    // Held by pointer so that the folder can be deleted in the middle of the test: QTemporaryDir
    // removes it from disk when it is destroyed.
    auto folder = std::make_unique<QTemporaryDir>();
    fixture.preferences.setSaveFolder(folder->path());
    QLabel* label = fixture.find<QLabel>(u"folderLabel"_qs);
    EXPECT_EQ(label->text(), folder->path());
    folder.reset();
    // Emits the application's own signal by hand, as no real change of focus can be counted on in
    // a test. The label is then polled, since it may change only later.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == u"Chosen folder unavailable — choose it again"_qs; },
                                TestSupport::stateDeadline))
        << label->text().toStdString();
}

// A save folder on a file system that does not answer (a network share
// whose server went away) shows as stored at once, the window waiting for
// nothing; Qt's panel that chooses another starts elsewhere. Such a folder,
// typed there while it still answered and chosen once it stopped, is looked
// at off the main thread and refused with the sentence that it did not
// answer, which the folder row shows once the panel ends.
TEST(SettingsPages, ASaveFolderThatDoesNotAnswerShowsAtOnceAndIsNotChosen) {
    HungFileSystem hung;
    // Ends the test as skipped where no such mount can be made, before anything below relies on
    // one.
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    SettingsFixture fixture;
    // As stored when the share still answered.
    fixture.suite.store->set(u"saveFolderBookmark"_qs, hung.path().toUtf8());
    QLabel* label = fixture.find<QLabel>(u"folderLabel"_qs);
    EXPECT_EQ(label->text(), hung.path());
    fixture.window().show();
    // A QPointer becomes null if the panel is deleted once it ends, so the check after the refusal
    // can tell a closed panel from a deleted one without touching freed memory.
    QPointer<QFileDialog> panel = openFolderPanel(fixture);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->directory().absolutePath(), hung.path());
    QTemporaryDir other;
    // Gives the preference a known value that answers, so the check at the end can tell a refused
    // choice from a stored one.
    fixture.preferences.setSaveFolder(other.path());
    {
        // Qt's panel looks at what is typed as it is typed, on the main
        // thread: this was typed while the share answered.
        QLineEdit* name = panel->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        // Keeps the name field from announcing the text, so the panel does not look at the path
        // while it is set. The block ends before accept(), which needs the signals again.
        const QSignalBlocker typedEarlier(name);
        name->setText(hung.path());
    }
    static_cast<QDialog*>(panel)->accept();
    EXPECT_EQ(fixture.folderProblem(),
              u"Could not remember that folder: The folder “"_qs + hung.path() + u"” did not answer."_qs);
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
    EXPECT_EQ(fixture.preferences.saveFolder(), other.path());
    // Checked last, so that it covers every step before it: had the window waited on the main
    // thread, the file system would have had to be let go for the test to get this far.
    EXPECT_FALSE(hung.released()) << "the window waited for the file system";
}

struct LoginRow {
    const char* name;
    // The entry before the window is made; empty for none.
    const char* entry;
    // The checkbox must agree with the sentence in the status: only the enabled row expects it
    // checked.
    Qt::CheckState shown;
    const char16_t* status;
};

class LoginStatus : public testing::TestWithParam<LoginRow> {};

TEST_P(LoginStatus, ShowsTheEntrysState) {
    const LoginRow& row = GetParam();
    SettingsFixture fixture;
    // The entry is written before the first find(), which makes the window. The rows are fixed
    // text and cannot know the private directory, so {root} is filled in here.
    if (*row.entry)
        ASSERT_TRUE(TestSupport::writeFile(
            fixture.loginFile, QByteArray(row.entry).replace("{root}", TestSupport::privateRoot().toUtf8())));
    EXPECT_EQ(fixture.find<QCheckBox>(u"login"_qs)->checkState(), row.shown);
    EXPECT_EQ(fixture.find<QLabel>(u"loginStatus"_qs)->text(), QString::fromUtf16(row.status));
}

// In a desktop entry a path with a space is quoted and a percent sign is doubled, so “100%% ready”
// names the folder “100% ready”. The rows that are switched off carry the same Exec line as the
// enabled one, so only the extra key makes them differ.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginStatus,
    testing::Values(LoginRow{"not_registered", "", Qt::Unchecked,
                             u"Not enabled. Use one installed copy at a stable location."},
                    LoginRow{"enabled", "[Desktop Entry]\nExec=\"{root}/Vantrel Builds/100%% ready/vantrel\"\n",
                             Qt::Checked, u"Enabled. Vantrel starts quietly in the tray."},
                    LoginRow{"not_found", "[Desktop Entry]\nExec=/usr/bin/other\n", Qt::Unchecked,
                             u"No login item at this location. Enable startup from the installed copy."},
                    // The desktop's startup settings turn an entry off rather than delete it.
                    LoginRow{"hidden_by_the_desktop",
                             "[Desktop Entry]\nExec=\"{root}/Vantrel Builds/100%% ready/vantrel\"\nHidden=true\n",
                             Qt::Unchecked, u"Not enabled. Use one installed copy at a stable location."},
                    LoginRow{"switched_off_by_gnome",
                             "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"
                             "Exec=\"{root}/Vantrel Builds/100%% ready/vantrel\"\n",
                             Qt::Unchecked, u"Not enabled. Use one installed copy at a stable location."}),
    TestSupport::RowName());

// Clicks the checkbox on and off again and follows the entry's file, the status line and the
// events.
TEST(SettingsPages, TheLoginCheckboxRegistersAndUnregistersByTheEntrysState) {
    SettingsFixture fixture;
    QCheckBox* login = fixture.find<QCheckBox>(u"login"_qs);
    login->click();
    // Asks a new LoginItem, which has only the file to go by, so the answer does not depend on
    // what the window remembers.
    EXPECT_EQ(LoginItem(fixture.loginFile, SettingsFixture::program()).status(), LoginItem::Status::enabled);
    EXPECT_EQ(login->checkState(), Qt::Checked);
    EXPECT_EQ(fixture.find<QLabel>(u"loginStatus"_qs)->text(), u"Enabled. Vantrel starts quietly in the tray."_qs);
    login->click();
    // Switching off deletes the entry rather than marking it as hidden.
    EXPECT_FALSE(QFileInfo::exists(fixture.loginFile));
    EXPECT_EQ(login->checkState(), Qt::Unchecked);
    ASSERT_EQ(fixture.events.size(), 2);
    EXPECT_EQ(fixture.events[0].properties.value(u"preference_name"_qs), u"launch_at_login"_qs);
    EXPECT_EQ(fixture.events[0].properties.value(u"is_enabled"_qs), true);
    EXPECT_EQ(fixture.events[1].properties.value(u"is_enabled"_qs), false);
}

// The program was replaced while it runs: its entry could not start it, so
// none is written and the switch says why.
TEST(SettingsPages, AProgramThatIsNotThereIsNotRegistered) {
    ScratchSuite suite;
    Preferences preferences(suite.store);
    HotkeyManager hotkeys(suite.store, false);
    Analytics analytics(
        suite.store, [] { return 0.0; }, [](const QString&, const QVariantMap&) {});
    const QString loginFile = TestSupport::uniquePath(u"autostart-"_qs) + u"/local.vantrel.mac.desktop"_qs;
    // Linux adds “ (deleted)” to the path it reports for a running program whose file was removed
    // or replaced. No file has that exact name, so an entry made from it could start nothing.
    const QString replaced = SettingsFixture::program() + u" (deleted)"_qs;
    SettingsController window(preferences, hotkeys, analytics, AccessibilityThread::shared(), {},
                              LoginItem(loginFile, replaced));
    QCheckBox* login = window.findChild<QCheckBox*>(u"login"_qs);
    login->click();
    EXPECT_FALSE(QFileInfo::exists(loginFile));
    // The click checks the box before the registration is tried, so the window has to set it back
    // after the refusal.
    EXPECT_EQ(login->checkState(), Qt::Unchecked);
    EXPECT_EQ(window.findChild<QLabel*>(u"loginStatus"_qs)->text(),
              u"Startup could not be changed: Vantrel cannot start at login from “"_qs + replaced +
                  u"”: no program file has exactly that name. Start the installed Vantrel, then try again."_qs);
}

TEST(SettingsPages, AnEntryThatCannotBeChangedIsReportedAndRecorded) {
    SettingsFixture fixture;
    // Puts a directory where the entry's file belongs. It can be neither read nor overwritten as a
    // file, even by root, whom read-only permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(fixture.loginFile));
    QLabel* status = fixture.find<QLabel>(u"loginStatus"_qs);
    // Read before any click: the state is already unknown when the window is made, and the status
    // says so instead of claiming that startup is off.
    EXPECT_EQ(status->text(), u"Login status unavailable. Check your desktop's startup settings."_qs);
    fixture.find<QCheckBox>(u"login"_qs)->click();
    EXPECT_EQ(status->text(), u"Startup could not be changed: Could not write local.vantrel.mac.desktop."_qs);
    EXPECT_EQ(fixture.find<QCheckBox>(u"login"_qs)->checkState(), Qt::Unchecked);
    ASSERT_EQ(names(fixture.events), QStringList{u"settings:preference_fail"_qs});
    EXPECT_EQ(fixture.events[0].properties.value(u"preference_name"_qs), u"launch_at_login"_qs);
    // Only the presence of a category is required, not which one it is.
    EXPECT_TRUE(fixture.events[0].properties.contains(u"error_category"_qs));
}

TEST(SettingsPages, ButtonsCallTheirCallbacksAndMissingOnesDoNothing) {
    SettingsFixture fixture;
    QStringList called;
    // Finds buttons by their caption on every page, shown or not, and clicks each match. A caption
    // used twice would therefore call its callback twice and fail the comparison at the end.
    const auto click = [&](const QString& title) {
        for (QPushButton* button : fixture.window().findChildren<QPushButton*>()) {
            if (button->text() == title) button->click();
        }
    };
    // The first round runs with no callback set and must simply do nothing. The second, after they
    // are set, shows that the same captions do reach their callbacks.
    for (const QString& title : {u"Preview"_qs, u"Report a Problem…"_qs, u"Configure…"_qs})
        click(title);
    fixture.window().onPreviewFeedback = [&] { called.append(u"preview"_qs); };
    fixture.window().onReport = [&] { called.append(u"report"_qs); };
    fixture.window().onConnectLinear = [&] { called.append(u"linear"_qs); };
    for (const QString& title : {u"Preview"_qs, u"Report a Problem…"_qs, u"Configure…"_qs})
        click(title);
    EXPECT_EQ(called, (QStringList{u"preview"_qs, u"report"_qs, u"linear"_qs}));
}

TEST(SettingsCapture, ThePickersStoreTheOutputAndTheFormat) {
    SettingsFixture fixture;
    choose(fixture.find<QComboBox>(u"captureOutputPicker"_qs), 2);
    EXPECT_EQ(fixture.preferences.captureOutput(), CaptureOutput::both);
    choose(fixture.find<QComboBox>(u"fileFormatPicker"_qs), 1);
    EXPECT_EQ(fixture.preferences.captureFileFormat(), CaptureFileFormat::jpeg);
    // Each choice records one event, in the order the choices were made.
    ASSERT_EQ(fixture.events.size(), 2);
    EXPECT_EQ(fixture.events[0].properties.value(u"preference_name"_qs), u"capture_output"_qs);
    EXPECT_EQ(fixture.events[1].properties.value(u"preference_name"_qs), u"file_format"_qs);
}

TEST(SettingsCapture, AnAreaOverrideIsStoredAndUseAppDefaultRemovesIt) {
    SettingsFixture fixture;
    QComboBox* area = fixture.find<QComboBox>(u"outputPicker.2"_qs);
    // “Use app default” and the four outputs. The extra first item shifts the others by one: index
    // 2 is “Save to folder” here, but “Copy and save” in the picker for the app's default.
    ASSERT_EQ(area->count(), 5);
    EXPECT_EQ(area->itemText(0), u"Use app default"_qs);
    EXPECT_EQ(area->accessibleName(), u"Area output"_qs);
    choose(area, 2);
    EXPECT_EQ(area->currentText(), u"Save to folder"_qs);
    EXPECT_EQ(fixture.suite.store->string(u"captureOutput.2"_qs), u"folder"_qs);
    choose(area, 0);
    // Going back to the default removes the key instead of storing a word for it, so the action
    // follows the app's output again. Both the choice and the removal are recorded.
    EXPECT_FALSE(fixture.suite.store->hasStoredValue(u"captureOutput.2"_qs));
    ASSERT_EQ(fixture.events.size(), 2);
    for (const auto& event : fixture.events)
        EXPECT_EQ(event.properties.value(u"preference_name"_qs), u"capture_output_override"_qs);
}

TEST(SettingsCapture, TheShortcutsPageHasFiveMainRowsAndHiddenAdditionalShortcuts) {
    SettingsFixture fixture;
    for (const A action : A::primaryActions()) {
        EXPECT_NE(fixture.find<ShortcutRecorder>(u"recorder.%1"_qs.arg(action.rawValue())), nullptr);
        // Find gives null for a name that does not exist, so this one line requires a picker for
        // every primary action but A::editor and forbids one there.
        EXPECT_EQ(fixture.find<QComboBox>(u"outputPicker.%1"_qs.arg(action.rawValue())) != nullptr,
                  action != A::editor);
    }
    // The accessible name includes the current shortcut, here the default one, so it has to change
    // whenever the binding does.
    EXPECT_EQ(fixture.find<ShortcutRecorder>(u"recorder.2"_qs)->accessibleName(), u"Area shortcut, Ctrl+Shift+6"_qs);
    EXPECT_EQ(fixture.find<QToolButton>(u"options.2"_qs)->accessibleName(), u"Area shortcut options"_qs);
    auto* container = fixture.find<QWidget>(u"additionalShortcuts"_qs);
    auto* disclosure = fixture.find<QToolButton>(u"shortcutDisclosure"_qs);
    // The window is never shown here, so isVisible() would be false either way. isHidden() reads
    // the container's own state and can tell the two apart.
    EXPECT_TRUE(container->isHidden());
    for (const A variant : {A::areaCopy, A::windowPaste, A::fullBoth})
        EXPECT_TRUE(container->isAncestorOf(fixture.find<ShortcutRecorder>(u"recorder.%1"_qs.arg(variant.rawValue()))));
    disclosure->click();
    EXPECT_FALSE(container->isHidden());
    disclosure->click();
    EXPECT_TRUE(container->isHidden());
}

TEST(SettingsShortcuts, ClearingTheSmartCaptureShortcutSaysSoInTheSecondaryColour) {
    SettingsFixture fixture;
    // A second binding is saved beside Smart Capture's, so the table is not empty once that one is
    // cleared. Saving straight through the manager records nothing, which leaves the clearing as
    // the single event.
    fixture.hotkeys.save({{A::full, Shortcut{23, 0x1200, u"5"_qs}}, {A::smart, Shortcut{41, 0x1200, u"k"_qs}}});
    // The window takes the action's number, so the enumerator is first made into a CaptureAction
    // to ask for it.
    fixture.window().clearShortcut(A(A::smart).rawValue());
    QLabel* message = fixture.find<QLabel>(u"message"_qs);
    EXPECT_EQ(message->text(), u"Smart Capture shortcut cleared. The menu action is still available."_qs);
    EXPECT_NE(textColour(message), SettingsLayout::failureColour);
    EXPECT_EQ(fixture.hotkeys.bindings().count(A::smart), 0u);
    ASSERT_EQ(fixture.events.size(), 1);
    EXPECT_EQ(fixture.events[0].properties.value(u"preference_name"_qs), u"shortcuts"_qs);
    EXPECT_EQ(fixture.events[0].properties.value(u"item_count"_qs), 1);
}

// A variant has no default shortcut, so restoring it leaves it without a binding. Area has one,
// and restoring it brings back Ctrl+Shift+6.
TEST(SettingsShortcuts, RestoringTheDefaultOfAVariantClearsIt) {
    SettingsFixture fixture;
    fixture.hotkeys.save({{A::areaCopy, Shortcut{41, 0x1200, u"k"_qs}}});
    fixture.window().resetShortcut(A(A::areaCopy).rawValue());
    EXPECT_TRUE(fixture.hotkeys.bindings().empty());
    EXPECT_EQ(fixture.find<ShortcutRecorder>(u"recorder.21"_qs)->text(), u"Record shortcut"_qs);
    fixture.window().resetShortcut(A(A::area).rawValue());
    EXPECT_EQ(fixture.find<QLabel>(u"message"_qs)->text(), u"Area: Ctrl+Shift+6 is now active."_qs);
    // A number that names no action changes nothing.
    fixture.window().resetShortcut(6);
    fixture.window().clearShortcut(0);
    // One event for each of the two valid resets, and none for the numbers 6 and 0.
    EXPECT_EQ(fixture.events.size(), 2);
}

TEST(SettingsShortcuts, ATableThatCannotBeStoredIsReportedAsSuchAndTheOldOneStays) {
    SettingsFixture fixture;
    // Binds Smart Capture while writing still works, so there is a table that the failed reset
    // must leave alone.
    fixture.window().setShortcut(A::smart, Shortcut{41, 0x1200, u"k"_qs});
    ASSERT_EQ(fixture.hotkeys.bindings().count(A::smart), 1u);
    const Bindings before = fixture.hotkeys.bindings();
    QString failure;
    {
        const UnwritableSettings unwritable;
        // Copied out, because the object that gives the sentence is gone by the time the message
        // is compared.
        failure = unwritable.failure();
        fixture.window().resetShortcuts();
    }
    QLabel* message = fixture.find<QLabel>(u"message"_qs);
    EXPECT_EQ(message->text(), failure + u" Your previous shortcuts were kept."_qs);
    EXPECT_EQ(textColour(message), SettingsLayout::failureColour);
    // The manager and the recorder are both checked, so neither the bindings in use nor the text
    // shown may move on to a table that was not stored.
    EXPECT_EQ(fixture.hotkeys.bindings(), before);
    EXPECT_EQ(fixture.find<ShortcutRecorder>(u"recorder.5"_qs)->text(), u"Ctrl+Shift+K"_qs);
    // Two changes were asked for but one announcement is expected: the successful one says nothing
    // through the announcer, the failed one speaks the same sentence the message shows.
    ASSERT_EQ(fixture.announcer.said.size(), 1u);
    EXPECT_EQ(fixture.announcer.said[0].first, message->text());
    EXPECT_EQ(fixture.announcer.said[0].second, 90);
    EXPECT_EQ(names(fixture.events), (QStringList{u"settings:preference_update"_qs, u"settings:preference_fail"_qs}));
    EXPECT_EQ(fixture.events[1].properties.value(u"error_category"_qs), u"registration_or_conflict"_qs);
}

} // namespace
