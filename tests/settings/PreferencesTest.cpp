/*
 * Tests the typed settings layered over a defaults store: what missing or unusable values read as,
 * how the capture output and its per-mode overrides combine into a delivery, and how the save
 * folder is kept. Writes go through the setters and are then looked at from both sides, in the raw
 * keys of the store and through the getters. The output is kept in two keys that must agree, the
 * named output and the older clipboard switch. A setter that cannot save throws a LabError and
 * leaves the earlier value in force.
 */
#include "settings/Preferences.h"

#include "document/LabError.h"
#include "platform/DefaultsStore.h"

#include "HungFileSystem.h"
#include "ScratchSuite.h"
#include "TestSupport.h"
#include "UnwritableSettings.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;
using O = CaptureOutput;

// Gives each test a scratch store of its own. The base class is built first and destroyed last, so
// the store is there for as long as the preferences that use it.
class Suite : public ScratchSuite {
public:
    Preferences preferences{store};
};

QString downloads() { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }

TEST(Preferences, AFreshStoreReadsTheDefaults) {
    Suite suite;
    const Preferences& p = suite.preferences;
    EXPECT_EQ(p.captureOutput(), O::clipboard);
    EXPECT_TRUE(p.autoCopy());
    EXPECT_TRUE(p.autoOpen());
    EXPECT_TRUE(p.copyOnEscape());
    EXPECT_FALSE(p.trimShadow());
    EXPECT_FALSE(p.notchFeedback());
    EXPECT_FALSE(p.experimentalSmartCapture());
    EXPECT_EQ(p.captureFileFormat(), CaptureFileFormat::png);
    EXPECT_FALSE(downloads().isEmpty());
    EXPECT_EQ(p.saveFolder(), downloads());
    EXPECT_EQ(p.bookmarkedSaveFolder(), std::nullopt);
    EXPECT_EQ(p.appearanceMode(), AppAppearance::system);
    for (const A action : A::allCases())
        EXPECT_EQ(p.outputOverride(action), std::nullopt);
    // Registering defaults stores nothing.
    EXPECT_FALSE(suite.store->hasStoredValue(u"autoCopy"_qs));
}

// With no named output stored, the clipboard switch decides: false reads as the editor. Reading
// must not write the missing key. Once an output is set both keys are stored, and since the folder
// output doesn't copy, the switch stays false.
TEST(Preferences, OlderStoreWithOnlyAutoCopyFalseReadsEditor) {
    Suite suite;
    suite.store->set(u"autoCopy"_qs, false);
    EXPECT_EQ(suite.preferences.captureOutput(), O::editor);
    EXPECT_FALSE(suite.store->hasStoredValue(u"captureOutput"_qs));
    suite.preferences.setCaptureOutput(O::folder);
    EXPECT_EQ(suite.store->boolean(u"autoCopy"_qs), false);
    EXPECT_EQ(suite.store->string(u"captureOutput"_qs), u"folder"_qs);
    EXPECT_EQ(suite.preferences.captureOutput(), O::folder);
}

TEST(Preferences, UnusableStoredValuesReadAsMissing) {
    Suite suite;
    // Raw values are matched exactly, so the capital letter makes this unusable. The output then
    // falls back to the clipboard switch, which is false, and reads as the editor, not as the
    // clipboard default.
    suite.store->set(u"captureOutput"_qs, u"Clipboard"_qs);
    suite.store->set(u"autoCopy"_qs, false);
    suite.store->set(u"captureOutput.2"_qs, u"desk"_qs);
    suite.store->set(u"captureFileFormat"_qs, u"tiff"_qs);
    suite.store->set(u"appearanceMode"_qs, u"Dark"_qs);
    // The types have to match too: a text isn't read as false, so the default of true holds, and
    // the number 1 below isn't read as true.
    suite.store->set(u"autoOpen"_qs, u"no"_qs);
    suite.store->set(u"experimentalSmartCapture"_qs, 1);
    EXPECT_EQ(suite.preferences.captureOutput(), O::editor);
    EXPECT_EQ(suite.preferences.outputOverride(A::area), std::nullopt);
    EXPECT_EQ(suite.preferences.captureFileFormat(), CaptureFileFormat::png);
    EXPECT_EQ(suite.preferences.appearanceMode(), AppAppearance::system);
    EXPECT_TRUE(suite.preferences.autoOpen());
    EXPECT_FALSE(suite.preferences.experimentalSmartCapture());
}

struct AutoCopyRow {
    const char* name;
    CaptureOutput before;
    bool autoCopy;
    CaptureOutput after;
};

class SetAutoCopy : public testing::TestWithParam<AutoCopyRow> {};

// An output has a clipboard half and a folder half: both has the two, editor has neither.
// Switching the clipboard keeps the folder half, so folder becomes both when it is turned on and
// both becomes folder when it is turned off. The older switch is rewritten to match the new
// output.
TEST_P(SetAutoCopy, SwitchesOnlyTheClipboardHalf) {
    const AutoCopyRow& row = GetParam();
    Suite suite;
    suite.preferences.setCaptureOutput(row.before);
    suite.preferences.setAutoCopy(row.autoCopy);
    EXPECT_EQ(suite.preferences.captureOutput(), row.after);
    EXPECT_EQ(suite.store->string(u"captureOutput"_qs), row.after.rawValue());
    EXPECT_EQ(suite.store->boolean(u"autoCopy"_qs), row.after.copiesToClipboard());
    EXPECT_EQ(suite.preferences.autoCopy(), row.after.copiesToClipboard());
}

INSTANTIATE_TEST_SUITE_P(Table, SetAutoCopy,
                         testing::Values(AutoCopyRow{"folder_on", O::folder, true, O::both},
                                         AutoCopyRow{"both_off", O::both, false, O::folder},
                                         AutoCopyRow{"clipboard_off", O::clipboard, false, O::editor},
                                         AutoCopyRow{"editor_on", O::editor, true, O::clipboard}),
                         TestSupport::RowName());

// An override is stored under a number that stands for the mode, not for the single action: the
// value set through area lands in captureOutput.2 and is read back through areaSave. Full and
// window captures keep the global output. Setting no override removes the key, so the mode follows
// the global output again.
TEST(Preferences, AnOverrideAppliesToItsModeOnly) {
    Suite suite;
    suite.preferences.setOutputOverride(O::folder, A::area);
    EXPECT_EQ(suite.store->string(u"captureOutput.2"_qs), u"folder"_qs);
    EXPECT_EQ(suite.preferences.outputOverride(A::areaSave), O::folder);
    EXPECT_EQ(suite.preferences.delivery(A::area).output, O::folder);
    EXPECT_EQ(suite.preferences.delivery(A::full).output, O::clipboard);
    EXPECT_EQ(suite.preferences.delivery(A::window).output, O::clipboard);
    suite.preferences.setOutputOverride(O::both, A::smart);
    EXPECT_EQ(suite.store->string(u"captureOutput.5"_qs), u"both"_qs);
    suite.preferences.setOutputOverride(std::nullopt, A::area);
    EXPECT_FALSE(suite.store->hasStoredValue(u"captureOutput.2"_qs));
    EXPECT_EQ(suite.preferences.delivery(A::area).output, O::clipboard);
}

struct DeliveryRow {
    const char* name;
    CaptureAction action;
    CaptureOutput output;
    bool openEditor;
    bool requestsPaste;
};

class Delivery : public testing::TestWithParam<DeliveryRow> {};

// The global output, the override for area and the outputs fixed by an action are chosen to
// differ, so each row shows which one won. Area has no output of its own and takes the override,
// both. AreaCopy is in the same mode but its fixed clipboard comes first. Full has neither and
// falls to the global editor.
TEST_P(Delivery, FixedOutputThenOverrideThenGlobal) {
    const DeliveryRow& row = GetParam();
    Suite suite;
    suite.preferences.setCaptureOutput(O::editor);
    suite.preferences.setOutputOverride(O::both, A::area);
    suite.preferences.setCaptureFileFormat(CaptureFileFormat::jpeg);
    // The editor is allowed to open here, so the row for areaPaste shows that pasting itself keeps
    // it closed.
    ASSERT_TRUE(suite.preferences.autoOpen());
    const CaptureDelivery delivery = suite.preferences.delivery(row.action);
    EXPECT_EQ(delivery.output, row.output);
    EXPECT_EQ(delivery.openEditor, row.openEditor);
    EXPECT_EQ(delivery.requestsPaste, row.requestsPaste);
    EXPECT_EQ(delivery.folder, downloads());
    EXPECT_TRUE(delivery.folderIsDefault);
    EXPECT_EQ(delivery.format, CaptureFileFormat::jpeg);
}

INSTANTIATE_TEST_SUITE_P(Table, Delivery,
                         testing::Values(DeliveryRow{"area", A::area, O::both, true, false},
                                         DeliveryRow{"areaCopy", A::areaCopy, O::clipboard, true, false},
                                         DeliveryRow{"areaSave", A::areaSave, O::folder, true, false},
                                         DeliveryRow{"areaPaste", A::areaPaste, O::clipboard, false, true},
                                         DeliveryRow{"full", A::full, O::editor, true, false},
                                         DeliveryRow{"windowBoth", A::windowBoth, O::both, true, false}),
                         TestSupport::RowName());

TEST(Preferences, EachWriteNotifiesTheSuitesWatchersOnce) {
    Suite suite;
    // The signal's first argument lists the keys that a write changed.
    QSignalSpy spy(suite.store.get(), &DefaultsStore::changed);
    suite.preferences.setCaptureOutput(O::folder);
    suite.preferences.setOutputOverride(O::both, A::areaCopy);
    // Clears the override that the line above set through areaCopy, as both actions share one key.
    suite.preferences.setOutputOverride(std::nullopt, A::area);
    suite.preferences.setNotchFeedback(false); // the registered default, now stored
    ASSERT_EQ(spy.count(), 4);
    // The output's two keys arrive in a single notification; sorting makes the comparison
    // independent of their order.
    QStringList both = spy.at(0).at(0).toStringList();
    both.sort();
    EXPECT_EQ(both, (QStringList{u"autoCopy"_qs, u"captureOutput"_qs}));
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{u"captureOutput.2"_qs});
    EXPECT_EQ(spy.at(2).at(0).toStringList(), QStringList{u"captureOutput.2"_qs});
    EXPECT_EQ(spy.at(3).at(0).toStringList(), QStringList{u"notchFeedback"_qs});
}

TEST(Preferences, AutoOpenOffKeepsTheEditorClosed) {
    Suite suite;
    suite.preferences.setAutoOpen(false);
    EXPECT_FALSE(suite.preferences.delivery(A::full).openEditor);
}

TEST(Preferences, AChosenFolderIsStoredAsItsPath) {
    Suite suite;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The added "/." has to be cleaned away before storing, or the same folder could be kept under
    // different spellings. The key holds the path as UTF-8 bytes.
    suite.preferences.setSaveFolder(folder.path() + u"/."_qs);
    EXPECT_EQ(suite.store->data(u"saveFolderBookmark"_qs), QDir::cleanPath(folder.path()).toUtf8());
    EXPECT_EQ(suite.preferences.bookmarkedSaveFolder(), QDir::cleanPath(folder.path()));
    EXPECT_EQ(suite.preferences.saveFolder(), QDir::cleanPath(folder.path()));
    EXPECT_EQ(suite.preferences.delivery(A::full).folder, QDir::cleanPath(folder.path()));
    EXPECT_FALSE(suite.preferences.delivery(A::full).folderIsDefault);
}

// The default folder is the one the desktop names for downloads, as
// xdg-user-dir DOWNLOAD finds it, else ~/Downloads.
TEST(Preferences, WithoutAChosenFolderSavesGoWhereTheDesktopKeepsDownloads) {
    Suite suite;
    const QString names =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/user-dirs.dirs"_qs;
    // Runs on every way out, including a failed assertion, so that the names file can't redirect
    // the downloads folder of later tests.
    const auto removeNames = qScopeGuard([&] { QFile::remove(names); });
    EXPECT_EQ(suite.preferences.saveFolder(), QDir::homePath() + u"/Downloads"_qs);
    // The non-ASCII folder name checks that the file is read as UTF-8, and the desktop line that
    // the right key is picked.
    ASSERT_TRUE(
        TestSupport::writeFile(names, "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"));
    EXPECT_EQ(suite.preferences.saveFolder(), QDir::homePath() + u"/Téléchargements"_qs);
    // An absolute path, with a space and without $HOME, has to be taken as it is. The same
    // preferences object sees each change, so the folder isn't remembered from the first read.
    ASSERT_TRUE(TestSupport::writeFile(names, "XDG_DOWNLOAD_DIR=\"/srv/shared downloads\"\n"));
    EXPECT_EQ(suite.preferences.saveFolder(), u"/srv/shared downloads"_qs);
    EXPECT_TRUE(suite.preferences.savesIntoDefaultFolder());
}

// A chosen folder that is gone stays the choice, never Downloads: the save
// into it looks at it, off the main thread, and says it is gone.
TEST(Preferences, AFolderThatIsGoneStaysTheChoiceNotDownloads) {
    Suite suite;
    auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->path();
    suite.preferences.setSaveFolder(path);
    // Deletes the folder on disk while the setting still names it.
    folder.reset();
    EXPECT_EQ(suite.preferences.bookmarkedSaveFolder(), path);
    EXPECT_EQ(suite.preferences.saveFolder(), path);
    EXPECT_EQ(suite.preferences.delivery(A::area).folder, path);
    EXPECT_FALSE(suite.preferences.delivery(A::area).folderIsDefault);
}

// A folder on a file system that does not answer (a network share whose
// server went away) is read, chosen and delivered to without a look at it.
TEST(Preferences, AFolderThatDoesNotAnswerIsReadAndChosenWithoutALookAtIt) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    Suite suite;
    suite.preferences.setSaveFolder(hung.path());
    EXPECT_EQ(suite.preferences.bookmarkedSaveFolder(), hung.path());
    EXPECT_EQ(suite.preferences.saveFolder(), hung.path());
    EXPECT_EQ(suite.preferences.delivery(A::full).folder, hung.path());
    EXPECT_FALSE(hung.released()) << "a read waited for the file system";
}

TEST(Preferences, StoredBytesThatNameNoFolderResolveToNone) {
    Suite suite;
    // Empty, relative, and not valid UTF-8, as the byte 0xff never occurs in it. A stored value
    // that can't be used gives no folder at all, while a missing one gives the downloads folder,
    // so saves don't silently go somewhere the user didn't choose.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("relative/folder"), QByteArray("\xff\xfe")}) {
        suite.store->set(u"saveFolderBookmark"_qs, bytes);
        EXPECT_EQ(suite.preferences.saveFolder(), std::nullopt) << bytes.toStdString();
    }
}

// Whether a chosen folder is there is looked at by whoever chooses it, off
// the main thread (the Settings window); no path at all is refused here.
TEST(Preferences, ChoosingNoFolderFailsAndKeepsThePreviousChoice) {
    Suite suite;
    QTemporaryDir folder;
    suite.preferences.setSaveFolder(folder.path());
    try {
        suite.preferences.setSaveFolder(QString());
        FAIL() << "chose no folder";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), u"The folder “” does not exist."_qs);
    }
    // The refused call must leave the stored path alone.
    EXPECT_EQ(suite.preferences.saveFolder(), folder.path());
}

// Each value written differs from its default, so one that was lost on the way would show. The
// first preferences object is gone before the second is made on the same suite name.
TEST(Preferences, ValuesSurviveANewStoreOnTheSameSuite) {
    const QString name = TestSupport::freshSuiteName();
    QTemporaryDir folder;
    {
        Preferences preferences(DefaultsStore::suite(name));
        preferences.setSaveFolder(folder.path());
        preferences.setCaptureFileFormat(CaptureFileFormat::jpeg);
        preferences.setCaptureOutput(O::both);
        preferences.setOutputOverride(O::editor, A::window);
        preferences.setAppearanceMode(AppAppearance::dark);
        preferences.setCopyOnEscape(false);
        preferences.setTrimShadow(true);
        preferences.setNotchFeedback(true);
        preferences.setExperimentalSmartCapture(true);
        preferences.setAutoOpen(false);
    }
    const Preferences reloaded(DefaultsStore::suite(name));
    EXPECT_EQ(reloaded.saveFolder(), folder.path());
    EXPECT_EQ(reloaded.captureFileFormat(), CaptureFileFormat::jpeg);
    EXPECT_EQ(reloaded.captureOutput(), O::both);
    // Written for window and read through windowPaste, which shares its mode.
    EXPECT_EQ(reloaded.outputOverride(A::windowPaste), O::editor);
    EXPECT_EQ(reloaded.appearanceMode(), AppAppearance::dark);
    EXPECT_FALSE(reloaded.copyOnEscape());
    EXPECT_TRUE(reloaded.trimShadow());
    EXPECT_TRUE(reloaded.notchFeedback());
    EXPECT_TRUE(reloaded.experimentalSmartCapture());
    EXPECT_FALSE(reloaded.autoOpen());
    // This suite was named by the test itself, not by the scratch fixture, so it has to be removed
    // here.
    DefaultsStore::removeSuite(name);
}

TEST(Preferences, ASettingThatCannotBeSavedReachesTheCallerAndChangesNothing) {
    Suite suite;
    // Saved while writing still works. It leaves the clipboard switch false, so the clipboard
    // output tried next would have to change both keys, and a half-finished write would be visible
    // in either.
    suite.preferences.setCaptureOutput(O::folder);
    // Writes fail from here to the end of the test, so the order of these two lines matters.
    const UnwritableSettings unwritable;
    try {
        suite.preferences.setCaptureOutput(O::clipboard);
        FAIL() << "an output that could not be saved reported success";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), unwritable.failure());
    }
    // Neither of the two keys changed.
    EXPECT_EQ(suite.preferences.captureOutput(), O::folder);
    EXPECT_EQ(suite.store->boolean(QStringLiteral("autoCopy")), false);
    EXPECT_THROW(suite.preferences.setAutoOpen(false), LabError);
    // The refused value must not linger in memory: the getter still gives the default.
    EXPECT_TRUE(suite.preferences.autoOpen());
}

} // namespace
