/*
 * Drives problem reporting through a whole application delegate on an X display: the tray menu,
 * the commands, the buttons in Settings and the keyboard. Each test builds a ReportingDelegate,
 * triggers a command and then examines the report window or the tracker connection window that
 * results. Reports are loaded and stored while the event loop runs, so the tests wait for a state
 * up to a deadline before they read it. Where the end of the application matters, shutdown() comes
 * first and the delegate is destroyed after it.
 */
#include "AwaitTask.h"
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "HungFileSystem.h"
#include "Programs.h"
#include "TrayPanel.h"
#include "app/reporting/LinearConnectionController.h"
#include "app/reporting/NotesEditor.h"
#include "app/reporting/SupportReportWindow.h"
#include "capture/CaptureEngine.h"
#include "platform/EmptyDesktop.h"
#include "platform/X11CaptureProvider.h"
#include "reporting/LinearTeam.h"
#include "reporting/ReportArchive.h"
#include "settings/SettingsNavigationController.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A delegate with its menus, whose outbox keeps reports in a folder of its
// own and sends nothing.
struct ReportingDelegate : DelegateFixture {
    // The menus are built here because reportItem() searches them. The outbox factory gets no
    // relay address and a key reader that finds no key, which is why nothing leaves the machine.
    // It captures this and reads the folder when it runs, so the fixture has to stay where it was
    // built.
    explicit ReportingDelegate(std::unique_ptr<CaptureProvider> provider = {})
        : DelegateFixture(false, std::move(provider)) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->reporting().outbox.make = [this] {
            ReportOutbox::Services services;
            services.endpoints = {};
            services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
            return std::make_unique<ReportOutbox>(folder, services);
        };
    }

    // Asks isMade() before get(), so looking for the window gives null when no command has made
    // one. The cast also gives null if the window is of another type.
    SupportReportWindow* window() const {
        return delegate->reporting().window.isMade()
                   ? dynamic_cast<SupportReportWindow*>(delegate->reporting().window.get())
                   : nullptr;
    }

    // Goes by object name, not by the visible text, and looks at the menu's own actions without
    // entering submenus. Null when there is no such item.
    QAction* reportItem(const QMenu& menu) const {
        for (QAction* item : menu.actions())
            if (item->objectName() == u"reportProblem") return item;
        return nullptr;
    }

    // The outbox keeps its records in a Reports folder below this one, where QuittingKeepsTheDraft
    // reads them back.
    const QString folder = TestSupport::uniquePath(QStringLiteral("report-commands-")) + QStringLiteral("/Support");
};

// A new report names the capture method as the menus do, and says whether
// this process could read every display just then: the X server's answer,
// not a promise.
struct EnvironmentRow {
    std::string name;
    // True captures from the X server through X11CaptureProvider; false puts an EmptyDesktop in
    // its place, which has nothing to read.
    bool realDisplay;
    CaptureEngine::Backend backend;
    QString captureApi;
    QString screenReadable;
};

class ReportEnvironmentNames : public testing::TestWithParam<EnvironmentRow> {};

TEST_P(ReportEnvironmentNames, NameTheMethodAndTheReadingAsThisSystemDoes) {
    const EnvironmentRow& row = GetParam();
    // The first branch is converted to the base pointer by hand because unique_ptrs to two
    // different providers have no common type for the conditional; the second branch then converts
    // by itself.
    ReportingDelegate fixture(row.realDisplay ? std::unique_ptr<CaptureProvider>(std::make_unique<X11CaptureProvider>())
                                              : std::make_unique<EmptyDesktop>());
    // The backend is set before the report is asked for, since the report records the method in
    // use when its diagnostics are gathered.
    fixture.delegate->engine().setBackend(row.backend);
    fixture.delegate->reporting().reportProblem();
    SupportReportWindow* window = fixture.window();
    ASSERT_NE(window, nullptr);
    // The report can be there before its diagnostics are, so both conditions are needed before the
    // environment is read.
    ASSERT_TRUE(
        QTest::qWaitFor([window] { return window->report() && !window->isLoading(); }, TestSupport::stateDeadline));
    const QMap<QString, QString>& environment = window->report()->environment;
    EXPECT_EQ(environment.value(QStringLiteral("Capture API")), row.captureApi);
    EXPECT_EQ(environment.value(QStringLiteral("Screen readable")), row.screenReadable);
    EXPECT_FALSE(environment.contains(QStringLiteral("Screen access preflight")));
    // The method has to stand as its plain name, such as "X11 SHM", with no value carrying an "API
    // (" form.
    for (const QString& value : environment)
        EXPECT_FALSE(value.contains(QStringLiteral("API ("))) << value.toStdString();
}

// The last two rows share a backend and differ in the provider alone: the method keeps its name,
// "X11 Composite", when there is no desktop to read, and just the readable entry turns to "false".
INSTANTIATE_TEST_SUITE_P(Table, ReportEnvironmentNames,
                         testing::Values(EnvironmentRow{"shm_on_the_display", true, CaptureEngine::Backend::rectangle,
                                                        QStringLiteral("X11 SHM"), QStringLiteral("true")},
                                         EnvironmentRow{"composite_on_the_display", true,
                                                        CaptureEngine::Backend::configured,
                                                        QStringLiteral("X11 Composite"), QStringLiteral("true")},
                                         EnvironmentRow{"no_desktop_to_read", false, CaptureEngine::Backend::configured,
                                                        QStringLiteral("X11 Composite"), QStringLiteral("false")}),
                         TestSupport::RowName());

// Takes three ways to the report window in turn: the tray item, the command and the button in
// Settings. The window is closed before each further one, so its being visible afterwards shows
// that the new request brought it back, and the equal pointer shows that closing had not replaced
// it.
TEST(ReportCommands, EveryReportItemShowsTheOneWindow) {
    ReportingDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    QAction* tray = fixture.reportItem(*delegate.shell().statusMenu());
    ASSERT_NE(tray, nullptr);
    tray->trigger();
    SupportReportWindow* window = fixture.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestSupport::stateDeadline));
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isLoading(); }, TestSupport::stateDeadline));
    window->close();
    delegate.commands.perform(Command::reportProblem);
    EXPECT_EQ(fixture.window(), window);
    EXPECT_TRUE(window->isVisible());

    delegate.shell().showSettings();
    window->close();
    QPushButton* settingsButton = nullptr;
    // The button has no other handle here than its text, so a change of the label has to be made
    // here too.
    for (QPushButton* button : delegate.shell().settingsController()->findChildren<QPushButton*>())
        if (button->text() == u"Report a Problem…") settingsButton = button;
    ASSERT_NE(settingsButton, nullptr);
    settingsButton->click();
    EXPECT_EQ(fixture.window(), window);
    EXPECT_TRUE(window->isVisible());
    // Three openings leave one record, because the blank draft is shown again instead of a new one
    // being started. The wait is for the store, which may still be under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.reporting().outbox.get()->records().size() == 1; },
                                TestSupport::stateDeadline));
}

TEST(ReportCommands, QuittingKeepsTheDraft) {
    ReportingDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.reporting().reportProblem();
    SupportReportWindow* window = fixture.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isLoading(); }, TestSupport::stateDeadline));
    QTest::keyClicks(&window->notes(), QStringLiteral("Typed just before quitting"));
    // The id is taken now because the window goes with the delegate, and the record is looked up
    // on disk after that.
    const QUuid id = window->report()->id;
    delegate.shutdown();
    // The application ends right after, before any event is handled: the
    // save asked on the way out is finished first.
    fixture.delegate.reset();
    // A separate archive reads the folder from disk, so the notes found were really written and
    // not just held in the outbox's memory.
    EXPECT_EQ(ReportArchive{fixture.folder + QStringLiteral("/Reports")}.loadRecord(id).report.notes,
              QStringLiteral("Typed just before quitting"));
}

// Saved reports on a disk that does not answer (a hung network share) hold
// up nothing: "Report a Problem…" shows the window at once, in its loading
// state, which names the folder once the outbox gives the reports up, and
// the end goes on without the disk.
TEST(ReportCommands, AReportsFolderThatNeverAnswersHoldsNeitherTheWindowNorTheEnd) {
    SKIP_UNLESS_ROOT("mount a file system that never answers (FUSE)");
    HungFileSystem hung;
    // An empty path means that the mount failed, and failure() then says why.
    ASSERT_FALSE(hung.path().isEmpty()) << hung.failure();
    ReportingDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    const QString folder = hung.path() + QStringLiteral("/Support");
    // Replaces the fixture's factory before the first command asks for an outbox; one already made
    // would keep the ordinary folder.
    delegate.reporting().outbox.make = [folder] {
        ReportOutbox::Services services;
        services.endpoints = {};
        services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
        return std::make_unique<ReportOutbox>(folder, services);
    };
    delegate.commands.perform(Command::reportProblem);
    SupportReportWindow* window = fixture.window();
    ASSERT_NE(window, nullptr);
    // Nothing waited for the disk on the way here.
    EXPECT_FALSE(delegate.reporting().outbox.get()->isLoaded());
    // These checks run before the test lets the event loop turn, so they see the window as the
    // command left it: nothing can be typed, sent or picked from the history.
    EXPECT_TRUE(window->isOpening());
    EXPECT_EQ(window->statusText(), QStringLiteral("Preparing diagnostics…"));
    EXPECT_FALSE(window->sendButton().isEnabled());
    EXPECT_TRUE(window->notes().isReadOnly());
    EXPECT_FALSE(window->history().isEnabled());
    // A connection of the test's own asks the X server whether the window is mapped, instead of
    // trusting Qt's view of it. xcb_connect reports failure through the connection's error state,
    // not through a null pointer.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    EXPECT_TRUE(QTest::qWaitFor([&] { return TrayPanel::viewable(connection, xcb_window_t(window->winId())); },
                                TestSupport::stateDeadline))
        << "the window was not mapped";
    xcb_disconnect(connection);

    // Opening ends when the outbox gives the folder up, so the deadline has to be longer than the
    // outbox's own limit.
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isOpening(); }, TestSupport::stateDeadline));
    EXPECT_EQ(window->statusText(),
              QStringLiteral("Saved reports in the folder \u201C%1/Reports\u201D could not be read in time. Existing "
                             "files are preserved; quit and reopen Vantrel to use reporting again.")
                  .arg(folder));
    EXPECT_FALSE(window->report());
    EXPECT_FALSE(window->sendButton().isEnabled());
    delegate.shutdown();
    fixture.delegate.reset();
    // Asked after the delegate is gone: had the end needed an answer from the disk, the file
    // system would have been released by now.
    EXPECT_FALSE(hung.released()) << "the end waited for the file system";
}

TEST(ReportCommands, ReportingSettingsOpensTheReportingPage) {
    ReportingDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    ReportOutbox& outbox = *delegate.reporting().outbox.get();
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral("Queued to a team");
    // A record with a team counts as queued, not as a draft. It is stored before the window is
    // first opened, so the window shows this report instead of starting a new one.
    TestSupport::awaitTask(outbox.storeRecord(
        SavedReport(report, LinearTeam{QStringLiteral("t"), QStringLiteral("Mobile"), QStringLiteral("MOB")})));
    delegate.shell().showSettings();
    // Starts on another page, so that the reporting page found selected at the end can only come
    // from the click.
    delegate.shell().settingsController()->selectPage(SettingsController::privacy);
    delegate.reporting().reportProblem();
    SupportReportWindow* window = fixture.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isLoading(); }, TestSupport::stateDeadline));
    EXPECT_EQ(window->report()->id, report.id);
    EXPECT_TRUE(window->connectionHelp().isVisible());
    EXPECT_EQ(window->statusText(), QStringLiteral("Pending delivery to Mobile. Notes are frozen for reliable retry."));
    window->connectionHelp().click();
    EXPECT_EQ(delegate.shell().settingsController()->navigation()->selectedPage(), int(SettingsController::reporting));
}

TEST(ReportCommands, ConfigureOpensANewTrackerWindowEachTime) {
    ReportingDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().showSettings();
    QPushButton* configure = nullptr;
    for (QPushButton* button : delegate.shell().settingsController()->findChildren<QPushButton*>())
        if (button->text() == u"Configure…") configure = button;
    ASSERT_NE(configure, nullptr);
    configure->click();
    // A QPointer turns null when its object is destroyed, which lets the test tell a replaced
    // window from a reused one without touching freed memory.
    const QPointer<LinearConnectionController> first = delegate.reporting().linearConnection();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.data(), TestSupport::stateDeadline));
    configure->click();
    EXPECT_NE(delegate.reporting().linearConnection(), nullptr);
    // No event loop runs between the click and this check, so the old window must be gone by the
    // time the click returns.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(delegate.reporting().linearConnection()->isVisible());
}

struct ClosingKey {
    std::string name;
    // Written as xdotool spells keys, for example "ctrl+w".
    QString key;
};

class TrackerWindowClosing : public testing::TestWithParam<ClosingKey> {};

// The tracker connection window closes from the keyboard as our other
// windows do.
TEST_P(TrackerWindowClosing, ClosesWithTheKey) {
    // Uses xdotool for the click and the key, so both arrive through the X server and its focus,
    // as a user's would, instead of being handed straight to a widget.
    ReportingDelegate fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().showSettings();
    SettingsController& settings = *delegate.shell().settingsController();
    settings.selectPage(SettingsController::reporting);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, TestSupport::stateDeadline));
    QPushButton* configure = nullptr;
    for (QPushButton* button : settings.findChildren<QPushButton*>())
        if (button->text() == u"Configure…") configure = button;
    ASSERT_NE(configure, nullptr);
    // The button's place on the screen means something only once its page is showing, so this wait
    // comes before the coordinates are taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return configure->isVisible(); }, TestSupport::stateDeadline));
    const QPoint centre = configure->mapToGlobal(configure->rect().center());
    ASSERT_TRUE(TestSupport::xdotool(
        {u"mousemove"_qs, QString::number(centre.x()), QString::number(centre.y()), u"click"_qs, u"1"_qs}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.reporting().linearConnection(); }, TestSupport::stateDeadline));
    LinearConnectionController& window = *delegate.reporting().linearConnection();
    // The key goes to whichever window has the focus. Sent too early it would reach Settings, and
    // the last check would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    ASSERT_TRUE(TestSupport::xdotool({u"key"_qs, GetParam().key}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, TestSupport::stateDeadline))
        << GetParam().key.toStdString() << " left the tracker window open";
    EXPECT_TRUE(settings.isVisible()) << "the key closed Settings too";
}

INSTANTIATE_TEST_SUITE_P(Keys, TrackerWindowClosing,
                         testing::Values(ClosingKey{"escape", u"Escape"_qs}, ClosingKey{"ctrl_w", u"ctrl+w"_qs}),
                         TestSupport::RowName());

} // namespace
