// The shell built on its own: real settings, hot-key manager (not grabbed on
// the display), feedback and analytics, a real gate, and a fake of the rest
// of the application through the shell's sides and hooks.
#include "app/shell/ShellController.h"
#include "ControllerParts.h"
#include "FakeUpdater.h"
#include "ScratchSuite.h"
#include "TestSupport.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AccessibilityThread.h"
#include "platform/AppPaths.h"
#include "platform/DefaultsStore.h"
#include "settings/AppAppearance.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One object plays all three sides the shell talks to. A test sets the fields that the overrides
// answer from, such as isIdle, busy, benchmark or document, drives the shell, and then reads the
// counters and lists that the overrides and hooks have filled.
struct Shell : ControllerParts, ShellEditor, ShellCaptures, ShellReporting {
    // Over the given settings, else the harness's.
    explicit Shell(std::shared_ptr<DefaultsStore> store = nullptr) : settings(store ? store : harness.defaults) {
        // The hooks hold this, so a Shell has to stay where it was built.
        shell.hooks = {
            .perform =
                [this](Command command, QObject* sender) {
                    // Kept as the command's text, which a test can compare directly with a menu
                    // item's object name.
                    performed.append({command.rawValue(), sender});
                },
            .hotKeyPressed = [this](CaptureAction action) { pressed.append(action); },
            .cancelSelection = [this] { ++selectionsCancelled; },
        };
        // The gate counts the operations the update controller runs.
        gate.onChange = [this] { gate.isBusy() ? ++operationsBegun : ++operationsFinished; };
    }

    void validateMenus() override { ++validations; }
    void setCanvasCrop(QAction& crop) override { canvasCrops.append(&crop); }
    void setMainMenu(QMenuBar& menuBar) override { mainMenus.append(&menuBar); }
    void buildEditorWindow() override {}
    void showEditorWindow() override { ++editorShown; }
    void setStatus(const QString& text) override { status = text; }
    // Independent of busy: a test can refuse the settings window through isIdle without showing a
    // sheet, and the other way round.
    bool idle() const override { return isIdle; }
    void windowDidResize() override {}
    // The editor's and the problem report's: either shows a sheet while busy.
    bool showsSheet() const override { return busy; }
    bool dragging() const override { return false; }
    void endEditingBeforeRestart() override {}
    std::shared_ptr<CaptureDocument> shownDocument() const override { return document; }
    // The tests' updaters choose the file themselves (fakeUpdates).
    QCoro::Task<std::optional<QString>> choosePNGFile(QString, QString) override { co_return std::nullopt; }

    bool benchmarkRunning() const override { return benchmark; }
    bool selecting() const override { return false; }
    void prepare() override {}

    void startDelivery() override {}
    void reportProblem() override {}
    bool canSend() override { return false; }
    void connectLinear(ReportingShell&) override {}
    void keepDraft() override { ++draftsKept; }

    // Puts an updater of the test's in place, whose prompt answers choice
    // and whose save panel gives file.
    FakeUpdater& fakeUpdates(UpdateController::RestartChoice choice, std::optional<QString> file = std::nullopt) {
        auto made = std::make_unique<FakeUpdater>();
        // Taken before the pointer is moved away. The object itself does not move, so the
        // reference stays good for as long as the shell keeps this update controller.
        FakeUpdater& updater = *made;
        shell.updates.set(shell.makeUpdateController(
            std::move(made),
            {[this, choice] {
                 // Counted, so that a test can tell a prompt answered with cancel from one that
                 // was never shown.
                 ++prompts;
                 return choice;
             },
             [file](const QString&, const QString&) -> QCoro::Task<std::optional<QString>> { co_return file; }}));
        // Started here, so that a test can go through the updater's delegate at once.
        shell.updates.get()->start();
        return updater;
    }

    // The names only, without the session events, for tests that compare the whole list of what
    // was recorded.
    QStringList recorded() const {
        QStringList names;
        for (const AnalyticsHarness::Recorded& event : harness.withoutSessions())
            names.append(event.name);
        return names;
    }

    // Members are built in the order they are written: settings has to come before preferences and
    // shortcuts, which are made from it.
    std::shared_ptr<DefaultsStore> settings;
    Preferences preferences{settings};
    HotkeyManager shortcuts{settings, false};
    QList<QAction*> canvasCrops;
    QList<QMenuBar*> mainMenus;
    QTemporaryDir folder;
    OperationGate gate;
    // Null means that no capture is open, which lets an update restart without a prompt.
    std::shared_ptr<CaptureDocument> document;
    bool isIdle = true;
    bool busy = false;
    bool benchmark = false;
    QList<std::pair<QString, QObject*>> performed;
    QList<CaptureAction> pressed;
    int validations = 0;
    int editorShown = 0;
    int selectionsCancelled = 0;
    int draftsKept = 0;
    int prompts = 0;
    // A change that leaves the gate busy counts as a beginning, and one that leaves it free as an
    // end; a single operation therefore gives 1 and 1.
    int operationsBegun = 0;
    int operationsFinished = 0;
    OwnWindows windows;
    // Last on purpose: everything handed to it is built by then and is destroyed only after it.
    // The three references to this object are its editor, captures and reporting sides.
    ShellController shell{{harness.analytics, preferences, shortcuts, feedback, captureFeedback, errors, gate, windows,
                           AccessibilityThread::shared()},
                          {*this, *this, *this}};
};

// Looks only through the given list, not into submenus, and gives the first match or null.
QAction* itemNamed(const QList<QAction*>& items, const QString& name) {
    for (QAction* item : items)
        if (item->objectName() == name) return item;
    return nullptr;
}

} // namespace

TEST(ShellController, EveryMenuItemRunsItsOwnActionThroughTheRoot) {
    Shell run;
    run.shell.buildMenus();
    const QList<QAction*> items = run.shell.menuItems();
    // With no items the loop would check nothing and still pass.
    ASSERT_FALSE(items.isEmpty());
    for (QAction* item : items) {
        if (item->objectName() == u"selectBackendMenu") continue; // one name, several backends
        // Emptied for each item, so that a size of 1 proves this trigger ran one command and ran
        // it once. An item that was switched off would fail too, as triggering it does nothing.
        run.performed.clear();
        item->trigger();
        ASSERT_EQ(run.performed.size(), 1) << item->text().toStdString();
        EXPECT_EQ(run.performed[0].first, item->objectName());
        EXPECT_EQ(run.performed[0].second, item);
    }
}

TEST(ShellController, AMenuAboutToShowAsksTheRootToValidateIt) {
    Shell run;
    run.shell.buildMenus();
    // The signals are sent by hand, so no menu has to open: one from the main menu and one from
    // the tray's make the two validations.
    emit run.shell.mainMenu(QStringLiteral("Edit"))->aboutToShow();
    emit run.shell.statusMenu()->aboutToShow();
    EXPECT_EQ(run.validations, 2);
}

TEST(ShellController, EachMenuBuildGivesTheEditorItsCropItemAndMainMenu) {
    Shell run;
    run.shell.buildMenus();
    // The second build has to hand over its own crop item and menu bar; an editor that kept the
    // first ones would hold items of menus no longer in use.
    run.shell.buildMenus();
    ASSERT_EQ(run.canvasCrops.size(), 2);
    EXPECT_EQ(run.canvasCrops.last()->objectName(), "crop");
    // This context keeps the crop key to the widget that holds the item, so it does not fire while
    // the focus is elsewhere in the window.
    EXPECT_EQ(run.canvasCrops.last()->shortcutContext(), Qt::WidgetShortcut);
    ASSERT_EQ(run.mainMenus.size(), 2);
    EXPECT_EQ(run.mainMenus.last(), run.shell.menuBar());
}

// Both menus must hold the very same action, so that a change of its shortcut or visibility shows
// in both without being made twice.
TEST(ShellController, ACaptureItemIsOneActionInTheMainAndStatusMenus) {
    Shell run;
    run.shell.buildMenus();
    QAction* area = run.shell.captureItem(CaptureAction::area);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(run.shell.mainMenu(QStringLiteral("File"))->actions().contains(area));
    EXPECT_TRUE(run.shell.statusMenu()->actions().contains(area));
}

TEST(ShellController, TheHotKeyManagersCallbacksReachTheRootAndTheMenus) {
    Shell run;
    run.shell.buildMenus();
    run.shell.connectHotKeyCallbacks();
    // Called directly in place of a key press, since this manager does not grab keys.
    run.shortcuts.onAction(CaptureAction::window);
    EXPECT_EQ(run.pressed, QList<CaptureAction>{CaptureAction::window});

    // A saved change of the shortcuts reaches every menu through onChange.
    run.shortcuts.loadBindings();
    // Starts from the loaded table and replaces one entry, so the other shortcuts are saved
    // unchanged.
    Bindings bindings = run.shortcuts.bindings();
    bindings[CaptureAction::area] = Shortcut{25, Shortcut::control | Shortcut::option, QStringLiteral("9")};
    run.shortcuts.save(bindings);
    // The stored control and option become Ctrl and Alt, and the label "9" becomes the key, so the
    // item shows Ctrl+Alt+9.
    EXPECT_EQ(run.shell.captureItem(CaptureAction::area)->shortcut(),
              QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_9));

    run.feedback.onOpen();
    EXPECT_EQ(run.editorShown, 1);
}

TEST(ShellController, TheSmartCaptureSwitchShowsItsItemAndEnablesItsHotKey) {
    Shell run;
    run.shell.buildMenus();
    // On first and then off, so that both directions are real changes made after the menus were
    // built.
    for (const bool on : {true, false}) {
        run.preferences.setExperimentalSmartCapture(on);
        run.shell.applySmartCaptureSetting();
        EXPECT_EQ(run.shell.captureItem(CaptureAction::smart)->isVisible(), on);
        EXPECT_EQ(run.shortcuts.enabledActions().contains(CaptureAction::smart), on);
        // An ordinary action stays enabled either way; the switch must not touch the others.
        EXPECT_TRUE(run.shortcuts.enabledActions().contains(CaptureAction::area));
    }
}

TEST(ShellController, TheTraysCancelBenchmarkItemFollowsTheRun) {
    Shell run;
    // Set before the menus are built, because the item takes its first visibility from the run's
    // state at that time.
    run.benchmark = true;
    run.shell.buildMenus();
    QAction* cancel = itemNamed(run.shell.statusMenu()->actions(), QStringLiteral("stopBenchmark"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    run.shell.showBenchmarkCancel(false);
    EXPECT_FALSE(cancel->isVisible());
}

// The lightness of the tray icon's ink. The glyph is outlined in the
// opposite shade, and the outline meets the transparent edge: the ink is what
// most of the pixels within the opaque shape, away from that edge, have.
int trayInkLightness(const QSystemTrayIcon& tray) {
    const QImage icon = tray.icon().pixmap(QSize(22, 22)).toImage();
    // A place outside the image counts as not opaque. The bounds are asked first, so pixelColor is
    // not called for a pixel that does not exist.
    const auto opaque = [&](int x, int y) { return icon.valid(x, y) && icon.pixelColor(x, y).alpha() == 255; };
    std::vector<int> inside;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            // A pixel counts only if it and its eight neighbours are fully opaque, which leaves
            // out the outline along the edge and the image's outermost rows and columns.
            bool enclosed = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    enclosed = enclosed && opaque(x + dx, y + dy);
            if (enclosed) inside.push_back(icon.pixelColor(x, y).toRgb().lightness());
        }
    // There is no middle element to take from an empty list; -1 lies outside the range of a
    // lightness, 0 to 255.
    if (inside.empty()) return -1;
    // The median, found without sorting everything: of 10, 20, 20, 200 and 250 it is the element
    // at index 2, which is 20. A shade that more than half of the pixels have is always the
    // median, whatever the others are.
    std::nth_element(inside.begin(), inside.begin() + qsizetype(inside.size() / 2), inside.end());
    return inside[inside.size() / 2];
}

TEST(ShellController, TheTrayIconAtRestTakesTheInkOfANewAppearance) {
    // The appearance belongs to the whole application and not to this shell, so it is set to a
    // known state before the tray icon is made.
    AppAppearance::apply(AppAppearance::light);
    Shell run;
    run.shell.buildMenus();
    QSystemTrayIcon& tray = *run.shell.statusItem();
    // Waits with the event loop running, as the icon need not have changed when apply returns.
    // Dark ink lies below 60 on a light appearance, and light ink above 200 on a dark one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayInkLightness(tray) < 60; }, TestSupport::stateDeadline));
    AppAppearance::apply(AppAppearance::dark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return trayInkLightness(tray) > 200; }, TestSupport::stateDeadline))
        << trayInkLightness(tray);
    // The way back is checked too, so an icon that changes once and then stays is caught.
    AppAppearance::apply(AppAppearance::light);
    EXPECT_TRUE(QTest::qWaitFor([&] { return trayInkLightness(tray) < 60; }, TestSupport::stateDeadline))
        << trayInkLightness(tray);
}

TEST(ShellController, SettingsWaitForIdleThenShowOnceAndAreCounted) {
    Shell run;
    run.shell.buildMenus();
    run.isIdle = false;
    run.shell.showSettings();
    EXPECT_EQ(run.shell.settingsController(), nullptr);
    // A refused request is not counted as an opening of the settings either.
    EXPECT_TRUE(run.recorded().isEmpty());

    run.isIdle = true;
    run.shell.showSettings();
    SettingsController* window = run.shell.settingsController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    run.shell.showSettings();
    EXPECT_EQ(run.shell.settingsController(), window);
    const QString settings = AnalyticsEvent(AnalyticsEvent::settings).rawValue();
    // The second call brings back the same window but is recorded again: two calls, two events.
    EXPECT_EQ(run.recorded(), (QStringList{settings, settings}));
    // The window answers the application-wide shortcuts too.
    EXPECT_TRUE(itemNamed(window->actions(), QStringLiteral("quit")));
}

TEST(ShellController, ARevealThatFailsTellsTheUserInTheStatusLine) {
    Shell run;
    // Fails at once in place of a real file manager, so the test depends on none being installed.
    run.shell.revealFile = [](const QString&, const std::function<void(const QString&)>& failed) {
        failed(QStringLiteral("No file manager opened the log."));
    };
    run.shell.revealLog();
    EXPECT_EQ(run.status, "No file manager opened the log.");
}

// Settings that could not be used as they were (here a dotfile manager's
// link to a copy with merge-conflict markers) are not passed over in
// silence: the start shows the sentence, and the run goes on.
TEST(ShellController, TheStartSaysWhatBecameOfSettingsThatCouldNotBeUsed) {
    const QString name = TestSupport::freshSuiteName();
    // This is where fromFile looks for a suite of this name, so the link has to be in place before
    // the store is opened.
    const QString link = AppPaths::configDirectory() + u'/' + name + u".json"_qs;
    const QString target = TestSupport::newFolder(u"dotfiles-"_qs) + u"/vantrel.json"_qs;
    ASSERT_TRUE(TestSupport::writeFile(target, "<<<<<<< HEAD\n{}\n=======\n[]\n>>>>>>> laptop\n"));
    ASSERT_TRUE(QFile::link(target, link));
    const std::shared_ptr<DefaultsStore> store = DefaultsStore::fromFile(name);
    // The sentence is dereferenced below, so the test stops here when there is none.
    ASSERT_TRUE(store->problem().has_value());
    Shell run(store);
    run.shell.start();
    EXPECT_EQ(run.status, *store->problem());
    EXPECT_TRUE(run.feedback.isVisible());
    EXPECT_TRUE(run.recorded().contains(AnalyticsEvent(AnalyticsEvent::error).rawValue()));
    // The start must leave the link a link; a plain file written over it would cut the settings
    // off from their target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Removes the link itself and not the file it points to.
    QFile::remove(link);
}

struct UnreadableTableRow {
    const char* name;
    // A QVariant, because the rows differ in the stored type as well as in the content.
    QVariant stored;
};

class UnreadableShortcuts : public testing::TestWithParam<UnreadableTableRow> {};

// A shortcut table that cannot be read is announced at the start as other
// unreadable settings are; the default shortcuts are used, and the table
// stays in the settings file as it was.
TEST_P(UnreadableShortcuts, AreAnnouncedAtTheStartAndKeptInTheFile) {
    ScratchSuite suite;
    const QString table = QStringLiteral("shortcutsV2");
    suite.store->set(table, GetParam().stored);
    // A second store over the same file, so the shell gets the table as it was read back from
    // disk.
    const std::shared_ptr<DefaultsStore> store = DefaultsStore::fromFile(suite.name);
    // The file as a whole is readable, so what is announced below can only come from the table
    // inside it.
    ASSERT_EQ(store->problem(), std::nullopt);
    Shell run(store);
    run.shell.start();
    EXPECT_EQ(run.status, u"Vantrel could not read your saved shortcuts and uses the default ones for now; they stay "
                          u"in your settings file as they were until you change a shortcut in Settings."_qs);
    EXPECT_TRUE(run.feedback.isVisible());
    const QList<AnalyticsHarness::Recorded> recorded = run.harness.withoutSessions();
    EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [](const AnalyticsHarness::Recorded& event) {
        // The stage tells this error from others that may be recorded during the start.
        return event.name == AnalyticsEvent(AnalyticsEvent::error).rawValue() &&
               event.properties.value(QStringLiteral("operation_stage")) == u"settings_load"_qs;
    }));
    EXPECT_EQ(run.shortcuts.bindings(), HotkeyManager::defaultBindings());
    // Read through a fresh store, since the shell's own could answer from memory and hide a change
    // made in the file.
    const QVariant kept = DefaultsStore::fromFile(suite.name)->object(table);
    // The type is compared as well, because a table stored as text must not come back as bytes.
    EXPECT_EQ(kept.typeId(), GetParam().stored.typeId());
    EXPECT_EQ(kept, GetParam().stored);
}

// Four ways to be unreadable: no JSON at all, an object whose entries have the wrong form, JSON
// that is not an object, and a table stored as text where the other rows use bytes.
INSTANTIATE_TEST_SUITE_P(
    Tables, UnreadableShortcuts,
    testing::Values(UnreadableTableRow{"not_json", QByteArray("ctrl+shift+5, ctrl+shift+6")},
                    UnreadableTableRow{"garbage_entries", QByteArray(R"({"1":{"keyCode":"five"},"2":[4608]})")},
                    UnreadableTableRow{"not_an_object", QByteArray("[23, 4608]")},
                    UnreadableTableRow{"stored_as_text", QStringLiteral(R"({"1":{"keyCode":23}})")}),
    TestSupport::RowName());

// A save killed half way in an earlier run left its hidden temporary file
// in the save folder: the start removes it, and nothing else.
TEST(ShellController, TheStartRemovesTheTemporaryFilesOfSavesCutShort) {
    Shell run;
    const QString folder = TestSupport::newFolder(u"saves-"_qs);
    run.preferences.setSaveFolder(folder);
    // A hidden name made of a fixed prefix, an upper-case UUID and the picture's ending; the saved
    // picture below shares only the folder and the ending.
    const QString leftover =
        folder + u"/.vantrel-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_qs;
    const QString saved = folder + u"/Vantrel 2026-12-13 14.05.09 7C41D0.png"_qs;
    // Both files are made an hour old, so it must be the name, not the age, that spares the saved
    // picture.
    for (const QString& path : {leftover, saved}) {
        ASSERT_TRUE(TestSupport::writeFile(path, "bytes"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    run.shell.start();
    // The removal need not be finished when start returns. The saved picture is looked at only
    // after the leftover has gone, when a wrong removal would have had its chance.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(leftover); }, TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::fileContents(saved), QByteArray("bytes"));
}

TEST(ShellController, ShutdownTearsDownOnceInItsOrder) {
    Shell run;
    run.shell.shutdown();
    // The second call has to do nothing: each count below stays at 1 and a single quit event is
    // recorded.
    run.shell.shutdown();
    EXPECT_EQ(run.selectionsCancelled, 1);
    EXPECT_EQ(run.draftsKept, 1);
    EXPECT_EQ(run.recorded(), QStringList{AnalyticsEvent(AnalyticsEvent::quit).rawValue()});
}

TEST(ShellController, ReopeningShowsTheEditorWithoutAFeedbackPreview) {
    Shell run;
    run.shell.reopen();
    EXPECT_EQ(run.editorShown, 1);
}

TEST(ShellController, AQuitWithAnUpdateWaitingWhileBusyKeepsRunningAndSaysWhy) {
    Shell run;
    FakeUpdater& updater = run.fakeUpdates(UpdateController::RestartChoice::cancel);
    // Makes showsSheet answer true, as an open sheet of the editor or the problem report would.
    run.busy = true;
    bool installed = false;
    // True means the restart is put off; the handler is left with the update controller, which may
    // run it later.
    ASSERT_TRUE(updater.delegate()->shouldPostponeRelaunch([&installed] { installed = true; }));
    EXPECT_FALSE(run.shell.shouldTerminate());
    EXPECT_EQ(run.status, "Update ready. Finish this operation, then choose Check for Updates to restart.");
    // The prompt was not reached, so it is the open sheet that stopped the restart and not the
    // cancel this updater would answer.
    EXPECT_EQ(run.prompts, 0);
    EXPECT_FALSE(installed);
    // A check while busy is refused with the sentence the user reads.
    const std::optional<LabError> refusal = updater.delegate()->mayPerformUpdateCheck();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), UpdateController::refusal);
}

TEST(ShellController, WithoutADocumentAnUpdateRestartsAtOnceKeepingTheReportDraft) {
    Shell run;
    // The prompt would answer cancel, so a restart that happens all the same shows that nobody was
    // asked.
    FakeUpdater& updater = run.fakeUpdates(UpdateController::RestartChoice::cancel);
    bool installed = false;
    ASSERT_TRUE(updater.delegate()->shouldPostponeRelaunch([&installed] { installed = true; }));
    // Answers false even though the update goes ahead: the handler has already run by the time it
    // returns.
    EXPECT_FALSE(run.shell.shouldTerminate());
    EXPECT_TRUE(installed);
    EXPECT_EQ(run.prompts, 0);
    EXPECT_EQ(run.draftsKept, 1);
}

TEST(ShellController, SaveAndRestartWritesThePNGThroughTheGateThenInstalls) {
    Shell run;
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    // An open document is what brings up the prompt, which this updater answers with
    // saveAndRestart.
    run.document = std::make_shared<CaptureDocument>(image);
    const QString path = run.folder.filePath(QStringLiteral("kept.png"));
    FakeUpdater& updater = run.fakeUpdates(UpdateController::RestartChoice::saveAndRestart, path);
    bool installed = false;
    ASSERT_TRUE(updater.delegate()->shouldPostponeRelaunch([&installed] { installed = true; }));
    EXPECT_FALSE(run.shell.shouldTerminate());
    // The quit is declined at once while the save goes on in the event loop. Installing is the
    // last step, so the gate's counts and the file can be checked as soon as it has happened.
    ASSERT_TRUE(QTest::qWaitFor([&installed] { return installed; }, TestSupport::stateDeadline));
    EXPECT_EQ(run.operationsBegun, 1);
    EXPECT_EQ(run.operationsFinished, 1);
    // Reading the file back gives the document's 40 by 30 pixels, so a complete picture was on
    // disk before the restart.
    EXPECT_EQ(QImage(path).size(), QSize(40, 30));
}
