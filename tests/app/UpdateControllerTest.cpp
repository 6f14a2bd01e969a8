/*
 * Drives the update controller through a fake updater and checks when it refuses a check, asks
 * about a restart, saves the image, installs, or only reports in the status line. Most tests build
 * a fixture that puts the controller into a real application delegate, with canned answers in
 * place of the dialogs, and then call the updater's delegate as the updater itself would. Later
 * steps run from the event loop, so tests wait for a counter or a status text before judging the
 * result. Two tests at the end use less of this scaffolding: one keeps the real save panel, the
 * other the controller the delegate already has.
 */
#include "DelegateFixture.h"

#include "AwaitTask.h"
#include "FakeUpdater.h"
#include "TestSupport.h"
#include "canvas/CanvasView.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "platform/BuildInfo.h"
#include "selftest/FixtureView.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Choice = UpdateController::RestartChoice;

// Counts prompts and installs around a controller whose dialogs answer at once. The prompt lambda
// holds this, so the fixture must stay where it was built while the controller can still ask.
struct UpdateFixture : DelegateFixture {
    explicit UpdateFixture(Choice choice = Choice::cancel, std::optional<QString> file = std::nullopt,
                           std::function<void()> whileChoosing = {}) {
        auto made = std::make_unique<FakeUpdater>();
        // The raw pointer is taken before the move below gives the updater away; tests reach the
        // updater through it, but the fixture no longer owns it.
        updater = made.get();
        delegate->shell().updates.set(delegate->shell().makeUpdateController(
            std::move(made), UpdateController::Dialogs{[this, choice] {
                                                           ++prompts;
                                                           return choice;
                                                       },
                                                       [file, whileChoosing](const QString&, const QString&)
                                                           -> QCoro::Task<std::optional<QString>> {
                                                           // Runs at the point where a user would have the save
                                                           // dialog open, before the file name is handed back,
                                                           // so a test can slip in a change between the choice
                                                           // and the write.
                                                           if (whileChoosing) whileChoosing();
                                                           co_return file;
                                                       }}));
        controller().start();
    }
    UpdateController& controller() { return *delegate->shell().updates.get(); }
    // The recorded usage events with their properties.
    QList<AnalyticsHarness::Recorded> recorded() const { return harness.withoutSessions(); }
    // Plays the updater announcing a ready update. The callback stands for the installation, so
    // installs counts how often the controller let it go ahead; the returned bool tells whether
    // the relaunch is held back until then.
    bool postpone() {
        return updater->delegate()->shouldPostponeRelaunch([this] { ++installs; });
    }

    FakeUpdater* updater = nullptr;
    int prompts = 0;
    int installs = 0;
};

TEST(UpdateController, ACheckDuringAnAreaSelectionIsRefusedAndRecordsNothing) {
    UpdateFixture fixture;
    QCoro::Task<CaptureOutcome> selection = fixture.openAreaSelection();
    ASSERT_TRUE(fixture.delegate->capturing().selecting());
    // Drops whatever opening the selection recorded, so the emptiness check below speaks only for
    // the refused check and its end.
    fixture.harness.events.clear();
    const std::optional<LabError> refusal = fixture.updater->delegate()->mayPerformUpdateCheck();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message(), "Finish the current capture or save before checking for updates.");
    // The updater ends its cycle even after a refusal. No timed check was started, so this end
    // must not record one either.
    fixture.updater->delegate()->didFinishUpdateCycle(nullptr);
    EXPECT_TRUE(fixture.events().isEmpty()) << fixture.events().join(u',').toStdString();
    fixture.delegate->capturing().cancelSelection();
    // Awaiting the task lets the cancelled selection finish while the fixture it uses still
    // exists.
    EXPECT_EQ(TestSupport::awaitTask(std::move(selection)).kind, CaptureOutcome::cancelled);
}

// A problem-report window that shows an alert.
struct SheetReportWindow : SupportReportController {
    void presentReport() override {}
    void saveDraft() override {}
    // This answer is what makes the window count as busy; the two empty overrides only make the
    // type concrete.
    bool showsSheet() const override { return true; }
};

// One way of being busy, given as a function that starts it and returns the function that ends it.
// Keeping both together lets the test body stay the same for each row.
struct BusyRow {
    const char* name;
    // Makes the application busy one way; what it returns ends that.
    std::function<std::function<void()>(AppDelegate& delegate)> occupy;
};

class BusyPart : public testing::TestWithParam<BusyRow> {};

// Each part the controller asks answers for itself: any one busy refuses
// the check, and the check runs again once that part is done.
TEST_P(BusyPart, RefusesTheCheckUntilItIsDone) {
    UpdateFixture fixture;
    const std::function<void()> release = GetParam().occupy(*fixture.delegate);
    const std::optional<LabError> refusal = fixture.updater->delegate()->mayPerformUpdateCheck();
    // Released before the assertions, because a failed ASSERT returns from the test at once and
    // would leave the application busy during teardown.
    release();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message(), UpdateController::refusal);
    EXPECT_FALSE(fixture.updater->delegate()->mayPerformUpdateCheck().has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, BusyPart,
                         testing::Values(BusyRow{"operation",
                                                 [](AppDelegate& delegate) -> std::function<void()> {
                                                     // The token names this one operation and is copied
                                                     // into the release function, which must finish the
                                                     // same operation it began.
                                                     const QUuid token = *delegate.operations.begin();
                                                     return [&delegate, token] { delegate.operations.finish(token); };
                                                 }},
                                         BusyRow{"benchmark",
                                                 [](AppDelegate& delegate) -> std::function<void()> {
                                                     delegate.capturing().setBenchmarkRunning(true);
                                                     return [&delegate] {
                                                         delegate.capturing().setBenchmarkRunning(false);
                                                     };
                                                 }},
                                         BusyRow{"report_window_sheet",
                                                 [](AppDelegate& delegate) -> std::function<void()> {
                                                     delegate.reporting().window.set(
                                                         std::make_unique<SheetReportWindow>());
                                                     // Setting null removes the window, and with it the
                                                     // sheet that blocked the check.
                                                     return [&delegate] { delegate.reporting().window.set(nullptr); };
                                                 }}),
                         TestSupport::RowName());

// How a cycle ends and what must be recorded for it. No code means the updater reports no error at
// all, and an empty outcome means the event carries no such property or an empty one.
struct CycleRow {
    const char* name;
    std::optional<int> code;
    QString event;
    QString outcome;
};

class UpdateCycle : public testing::TestWithParam<CycleRow> {};

TEST_P(UpdateCycle, EndsTheTimedCheckOnce) {
    UpdateFixture fixture;
    ASSERT_FALSE(fixture.updater->delegate()->mayPerformUpdateCheck().has_value());
    // Built for each row, with 0 where there is no code, but its address is passed on only when
    // the row has one; otherwise the controller gets null.
    const std::system_error coded(GetParam().code.value_or(0), Updater::errorCategory());
    fixture.updater->delegate()->didFinishUpdateCycle(GetParam().code ? &coded : nullptr);
    // A second end without a new check in between must add nothing: the size of 2 below covers one
    // start and one end.
    fixture.updater->delegate()->didFinishUpdateCycle(nullptr);
    const QList<AnalyticsHarness::Recorded> events = fixture.recorded();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].name, "update:check_start");
    EXPECT_EQ(events[1].name, GetParam().event);
    // A missing property reads as an invalid QVariant, whose string is empty and so equals the
    // empty outcome in the table. For code 2001 the event is update:check_fail with no outcome,
    // while 1001 gives update:check_end with up_to_date.
    EXPECT_EQ(events[1].properties.value(QStringLiteral("operation_outcome")).toString(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateCycle,
                         testing::Values(CycleRow{"no_error", std::nullopt, "update:check_end", {}},
                                         CycleRow{"no_update", 1001, "update:check_end", "up_to_date"},
                                         CycleRow{"cancelled", 4007, "update:check_end", "installation_cancelled"},
                                         CycleRow{"other", 2001, "update:check_fail", {}}),
                         TestSupport::RowName());

TEST(UpdateController, AReadyUpdateWithNoImageRestartsAtOnceWithoutAsking) {
    UpdateFixture fixture;
    EXPECT_TRUE(fixture.postpone());
    // Still pending right after the call, so the installation is not run inside
    // shouldPostponeRelaunch but in a later turn of the event loop, which the next line waits for.
    EXPECT_TRUE(fixture.controller().hasPendingInstall());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.installs == 1; }, TestSupport::stateDeadline));
    EXPECT_EQ(fixture.prompts, 0);
    EXPECT_FALSE(fixture.controller().hasPendingInstall());
    EXPECT_TRUE(fixture.events().contains(QStringLiteral("update:restart_start")));
}

// The fixture's default choice is cancel. Cancelling keeps the install pending, so the next check
// command asks again and the updater's own count of checks stays at 0.
TEST(UpdateController, ACancelledPromptComesBackOnTheNextCheckInsteadOfAChecking) {
    UpdateFixture fixture;
    fixture.delegate->session().openTestImage();
    fixture.postpone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.prompts == 1; }, TestSupport::stateDeadline));
    fixture.delegate->commands.perform(Command::checkForUpdates);
    // Needs no wait: the command asks before it returns, which takes the count from 1 to 2.
    EXPECT_EQ(fixture.prompts, 2);
    EXPECT_EQ(fixture.updater->checks, 0);
    EXPECT_EQ(fixture.installs, 0);
    EXPECT_TRUE(fixture.controller().hasPendingInstall());
}

TEST(UpdateController, ABusyApplicationGetsTheStatusInsteadOfThePrompt) {
    UpdateFixture fixture;
    fixture.delegate->session().openTestImage();
    // Begun before the update is announced, so the application is already busy when the controller
    // first wants to ask.
    const std::optional<QUuid> token = fixture.delegate->operations.begin();
    fixture.postpone();
    // Called directly so that the status text can be read straight away, without waiting for the
    // event loop.
    fixture.controller().presentRestartPrompt();
    EXPECT_EQ(fixture.prompts, 0);
    EXPECT_EQ(fixture.delegate->session().controls().status->text(),
              "Update ready. Finish this operation, then choose Check for Updates to restart.");
    fixture.delegate->operations.finish(*token);
}

TEST(UpdateController, RestartWithoutSavingInstalls) {
    UpdateFixture fixture(Choice::restartWithoutSaving);
    fixture.delegate->session().openTestImage();
    fixture.postpone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.installs == 1; }, TestSupport::stateDeadline));
    // One prompt is enough: this choice leads to the installation without a second question.
    EXPECT_EQ(fixture.prompts, 1);
}

TEST(UpdateController, SaveAndRestartWritesThePNGThenInstalls) {
    const QString file = TestSupport::newFolder(QStringLiteral("update-")) + QStringLiteral("/kept.png");
    UpdateFixture fixture(Choice::saveAndRestart, file);
    fixture.delegate->session().openTestImage();
    fixture.postpone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.installs == 1; }, TestSupport::stateDeadline));
    // Reads the file back from disk, which shows that a whole image had been written by the time
    // the installation ran.
    QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), fixture.delegate->session().canvas()->document()->image().size());
    EXPECT_FALSE(fixture.delegate->isBusy());
}

TEST(UpdateController, AFailedSaveSaysWhyAndDoesNotRestart) {
    // Only a path is made here, not the folder, so the write has nowhere to go and the save fails.
    const QString folder = TestSupport::uniquePath(QStringLiteral("update-gone-"));
    UpdateFixture fixture(Choice::saveAndRestart, folder + QStringLiteral("/kept.png"));
    fixture.delegate->session().openTestImage();
    fixture.postpone();
    const QString sentence = QStringLiteral("The folder “%1” does not exist.").arg(folder);
    // Waits for the sentence and for the end of the busy state together, since either one alone
    // could hold while the save is still finishing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fixture.delegate->session().controls().status->text() == sentence && !fixture.delegate->isBusy();
        },
        TestSupport::stateDeadline))
        << fixture.delegate->session().controls().status->text().toStdString();
    EXPECT_EQ(fixture.prompts, 1);
    EXPECT_EQ(fixture.installs, 0);
    // A failed save keeps the update waiting, so a later check can offer the restart again.
    EXPECT_TRUE(fixture.controller().hasPendingInstall());
}

TEST(UpdateController, AnImageChangedWhileSavingIsNotRestarted) {
    const QString file = TestSupport::newFolder(QStringLiteral("update-")) + QStringLiteral("/kept.png");
    // Null while the fixture is built, because the canvas comes from the fixture itself. The
    // lambdas capture the variable by reference and so see the value assigned further down; it
    // must be set before postpone starts the save.
    CanvasView* canvas = nullptr;
    // Posted before the save starts, so it runs before the written file's
    // completion reaches the main thread: the image changes during the write.
    UpdateFixture fixture(Choice::saveAndRestart, file, [&canvas] {
        QTimer::singleShot(
            0, [&canvas] { canvas->setDocument(std::make_shared<CaptureDocument>(FixtureView::renderImage())); });
    });
    canvas = fixture.delegate->session().canvas();
    fixture.delegate->session().openTestImage();
    fixture.postpone();
    const QString changed =
        QStringLiteral("Saved the earlier image. Your image changed; choose Check for Updates when ready.");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fixture.delegate->session().controls().status->text() == changed && !fixture.delegate->isBusy(); },
        TestSupport::stateDeadline))
        << fixture.delegate->session().controls().status->text().toStdString();
    EXPECT_EQ(fixture.prompts, 1);
    EXPECT_EQ(fixture.installs, 0);
    // The save itself succeeded and its file stays. What stops the restart is that the canvas now
    // shows another document than the one written.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(fixture.controller().hasPendingInstall());
}

// What is typed into the panel and the file that must result: "shot.jpg" has its ending replaced
// and becomes "shot.png", not "shot.jpg.png".
struct TypedPNGName {
    const char* name;
    const char* typed;
    const char* written;
};

class SaveBeforeUpdating : public testing::TestWithParam<TypedPNGName> {};

// The save before an update is made in the editor's save panel, as the
// editor's own saves are: a sheet of the editor window, where a typed name
// gets ".png" whatever it ended in, as in every panel that saves an image.
TEST_P(SaveBeforeUpdating, IsASheetOfTheEditorWhereATypedNameGetsPng) {
    // The plain fixture is used because UpdateFixture would replace the save dialog, which is what
    // this test is about.
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().openTestImage();
    auto made = std::make_unique<FakeUpdater>();
    FakeUpdater* updater = made.get();
    UpdateController::Dialogs dialogs = UpdateController::Dialogs::system(delegate.session());
    // Only the restart question is answered for the user; the system's save dialog stays in place.
    // This has to happen before the dialogs are passed to the controller.
    dialogs.askRestart = [] { return Choice::saveAndRestart; };
    delegate.shell().updates.set(delegate.shell().makeUpdateController(std::move(made), dialogs));
    delegate.shell().updates.get()->start();
    const QString folder = TestSupport::newFolder(QStringLiteral("update-"));
    bool sheet = false;
    // Installed before the update is announced, so it is there when the panel opens. It notes
    // whether the panel is a sheet, types the name and arranges for the panel to be accepted.
    delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        sheet = panel->parentWidget() == delegate.session().editor() && panel->windowModality() == Qt::WindowModal;
        panel->selectFile(folder + u'/' + QString::fromUtf8(GetParam().typed));
        // Accepting is put off to the event loop, as the hook runs before the panel is shown. With
        // the panel as context, the call is dropped if the panel goes first. The cast is needed
        // because accept is protected in QFileDialog but public in QDialog; the call is virtual
        // and still reaches the file dialog's version.
        QTimer::singleShot(0, panel, [panel] { static_cast<QDialog*>(panel)->accept(); });
    };
    int installs = 0;
    ASSERT_TRUE(updater->delegate()->shouldPostponeRelaunch([&installs] { ++installs; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return installs == 1; }, TestSupport::stateDeadline))
        << delegate.session().controls().status->text().toStdString();
    EXPECT_TRUE(sheet);
    const QString written = QString::fromUtf8(GetParam().written);
    // Compares the whole folder, so a leftover under the typed name, such as "shot.jpg", would
    // fail the test as well.
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{written});
    EXPECT_FALSE(QImage(folder + u'/' + written, "PNG").isNull());
}

INSTANTIATE_TEST_SUITE_P(Names, SaveBeforeUpdating,
                         testing::Values(TypedPNGName{"without_extension", "shot", "shot.png"},
                                         TypedPNGName{"as_jpg", "shot.jpg", "shot.png"},
                                         TypedPNGName{"as_png", "shot.png", "shot.png"}),
                         TestSupport::RowName());

// This build checks nothing: a check says how this copy is updated (from
// its build folder unless it is a Debian package's) instead of claiming "up to
// date", records no update check and shows no error.
TEST(NullUpdater, ACheckSaysHowThisCopyIsUpdated) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.session().buildEditorWindow();
    delegate.shell().updates.get()->start();
    // The metrics log is shared by the whole process, so rows from earlier tests are counted here
    // and skipped below.
    const qsizetype rowsBefore = Metrics::shared().rows().size();
    // Checks twice to show that a repeated check does not pile up windows: just one notice may be
    // found afterwards.
    for (int check = 0; check < 2; ++check)
        delegate.commands.perform(Command::checkForUpdates);
    // The test program, as scripts/run's copy, runs from the build folder.
    const UpdateNotice notice =
        BuildInfo::debianPackage() ? UpdateNotice::package() : UpdateNotice::fromSource(std::nullopt, QDir::homePath());
    // The same notice appears in two forms, plain in the status line and rich in the message box.
    EXPECT_EQ(delegate.session().controls().status->text(), notice.plainText());
    const QList<QMessageBox*> notices = delegate.session().editor()->findChildren<QMessageBox*>(u"updateNotice"_qs);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0]->isVisible());
    EXPECT_EQ(notices[0]->text(), notice.richText());
    EXPECT_FALSE(delegate.feedback().isVisible());
    EXPECT_TRUE(fixture.harness.withoutSessions().isEmpty());
    // Looks only at rows added since the count was taken; none of them may say that an error was
    // presented.
    for (const QVariantMap& row : Metrics::shared().rows().mid(rowsBefore))
        EXPECT_NE(row.value(QStringLiteral("event")).toString(), u"feedback_presented"_qs);
    EXPECT_FALSE(delegate.shell().updates.get()->hasPendingInstall());
}

} // namespace
