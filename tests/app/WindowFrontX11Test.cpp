#include "AwaitTask.h"
#include "DelegateFixture.h"
#include "TrayPanel.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/SingleInstance.h"
#include "app/reporting/SupportReportWindow.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "editor/EditorWindow.h"
#include "platform/X11CaptureProvider.h"
#include "platform/XcbConnection.h"
#include "settings/Preferences.h"

#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace TrayPanel;

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);
const auto* trayHost = testing::AddGlobalTestEnvironment(new TrayHost);

// ICCCM's WM_STATE values.
constexpr quint32 normalState = 1;
constexpr quint32 iconicState = 3;

// A window as the X server and the window manager have it.
struct ServerView {
    explicit ServerView(const QWidget& window) : id(xcb_window_t(window.winId())) {}

    quint32 wmState() const {
        const QList<quint32> state =
            connection.property32(id, connection.atom("WM_STATE"), connection.atom("WM_STATE"));
        return state.isEmpty() ? 0 : state.first();
    }
    bool hiddenByWindowManager() const {
        return connection.property32(id, connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM)
            .contains(connection.atom("_NET_WM_STATE_HIDDEN"));
    }
    bool active() const {
        return connection.property32(connection.root(), connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW) ==
               QList<quint32>{id};
    }
    // Normal, not hidden and the active window.
    bool inFront() const { return wmState() == normalState && !hiddenByWindowManager() && active(); }

    const XcbConnection connection;
    const xcb_window_t id;
};

testing::AssertionResult pressKeys(const QString& keys) { return TestSupport::xdotool({"key", keys}); }

testing::AssertionResult clickAt(QPoint point) {
    return TestSupport::xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                 QStringLiteral("click"), QStringLiteral("1")});
}

// Starts Vantrel again, as a user does, with delegate as the copy that
// runs, wired as a launch wires it: the new copy hands over and ends with
// status 0, and delegate takes the hand-over.
testing::AssertionResult startAgain(AppDelegate& delegate) {
    int reopened = 0;
    const SingleInstance running(SingleInstance::socketPath(), [&] {
        ++reopened;
        delegate.shell().reopen();
    });
    QProcess second;
    second.start(QStringLiteral(VANTREL_PATH),
                 {QStringLiteral("--metrics"),
                  TestSupport::newFolder(QStringLiteral("second-")) + QStringLiteral("/metrics.jsonl")});
    if (!second.waitForFinished(TestSupport::stateDeadline))
        return testing::AssertionFailure() << "the second start did not end";
    if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
        return testing::AssertionFailure() << "the second start ended with " << second.exitCode() << ": "
                                           << second.readAllStandardError().toStdString();
    if (!QTest::qWaitFor([&] { return reopened == 1; }, TestSupport::stateDeadline))
        return testing::AssertionFailure() << "the hand-over did not arrive";
    return testing::AssertionSuccess();
}

// The application over the real display with its menus, tray icon, editor
// window and global hot keys, and a report outbox in a folder of its own
// that sends nothing.
struct Desk : DelegateFixture {
    Desk() : DelegateFixture(true, std::make_unique<X11CaptureProvider>()) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->reporting().outbox.make = [folder = folder] {
            ReportOutbox::Services services;
            services.endpoints = {};
            services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
            return std::make_unique<ReportOutbox>(folder, services);
        };
        delegate->shell().connectHotKeyCallbacks();
        delegate->shortcutManager().start();
    }
    ~Desk() { delegate->shortcutManager().stop(); }

    EditorWindow& editor() const { return *delegate->session().editor(); }

    // Chooses the tray menu's item of command as a user does: a click on
    // the icon, then one on the item.
    testing::AssertionResult chooseFromTray(Command command) const {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool placed = QTest::qWaitFor([&] { return trayInPlace(connection); }, TestSupport::stateDeadline);
        const QPoint icon = onScreen(connection, iconInTray(connection)).center();
        xcb_disconnect(connection);
        if (!placed) return testing::AssertionFailure() << "the tray icon did not take its place";
        if (testing::AssertionResult clicked = clickAt(icon); !clicked) return clicked;
        QMenu* menu = delegate->shell().statusMenu();
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, TestSupport::stateDeadline))
            return testing::AssertionFailure() << "the tray menu did not open";
        for (QAction* item : menu->actions())
            if (item->objectName() == command.rawValue())
                return clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
        return testing::AssertionFailure() << "the tray menu has no item " << command.rawValue().toStdString();
    }

    const QString folder = TestSupport::newFolder(QStringLiteral("front-")) + QStringLiteral("/Support");
};

enum class Shown { editor, settings, report };
enum class Asked { trayItem, shortcut, secondStart, capture };

struct FrontRow {
    std::string name;
    Shown window;
    Asked command;
};

// Shows the window the row is about and waits until it is the active one,
// as the window manager and Qt have it: Qt asks for the activation of a
// window it has just shown once the window is mapped, which would take a
// window minimised before that back out of the minimised state.
QWidget* showFirst(Desk& desk, Shown window) {
    AppDelegate& delegate = *desk.delegate;
    QWidget* shown = nullptr;
    switch (window) {
    case Shown::editor:
        delegate.session().openTestImage();
        shown = &desk.editor();
        break;
    case Shown::settings:
        delegate.shell().showSettings();
        shown = delegate.shell().settingsController();
        break;
    case Shown::report:
        delegate.reporting().reportProblem();
        shown = dynamic_cast<SupportReportWindow*>(delegate.reporting().window.get());
        break;
    }
    if (!shown || !QTest::qWaitFor([&] { return ServerView(*shown).inFront() && shown->isActiveWindow(); },
                                   TestSupport::stateDeadline))
        return nullptr;
    return shown;
}

// Minimises window through the window manager, as its title bar's button
// does, and waits until the window manager and Qt both have it iconic.
testing::AssertionResult minimise(const QWidget& window) {
    if (testing::AssertionResult done =
            TestSupport::xdotool({QStringLiteral("windowminimize"), QString::number(window.winId())});
        !done)
        return done;
    const ServerView server(window);
    if (!QTest::qWaitFor(
            [&] { return server.wmState() == iconicState && server.hiddenByWindowManager() && window.isMinimized(); },
            TestSupport::stateDeadline))
        return testing::AssertionFailure() << "the window manager did not iconify the window: WM_STATE "
                                           << server.wmState() << (server.hiddenByWindowManager() ? ", hidden" : "")
                                           << (window.isMinimized() ? ", minimised in Qt" : "");
    return testing::AssertionSuccess();
}

// Runs the row's command as a user would.
testing::AssertionResult ask(Desk& desk, const FrontRow& row) {
    switch (row.command) {
    case Asked::trayItem:
        return desk.chooseFromTray(row.window == Shown::editor     ? Command::showEditor
                                   : row.window == Shown::settings ? Command::showShortcuts
                                                                   : Command::reportProblem);
    case Asked::shortcut:
        if (row.window == Shown::editor) return pressKeys(QStringLiteral("ctrl+shift+8"));
        // Settings' shortcut is the main menu's, in the editor window.
        desk.delegate->session().openTestImage();
        if (!QTest::qWaitFor([&] { return ServerView(desk.editor()).inFront(); }, TestSupport::stateDeadline))
            return testing::AssertionFailure() << "the editor did not come to the front";
        return pressKeys(QStringLiteral("ctrl+comma"));
    case Asked::secondStart:
        return startAgain(*desk.delegate);
    case Asked::capture: {
        desk.delegate->preferences().setAutoOpen(true);
        const auto before = desk.delegate->session().canvas()->document();
        if (testing::AssertionResult pressed = pressKeys(QStringLiteral("ctrl+shift+5")); !pressed) return pressed;
        if (!QTest::qWaitFor(
                [&] {
                    const auto document = desk.delegate->session().canvas()->document();
                    return document && document != before && !desk.delegate->isBusy();
                },
                TestSupport::stateDeadline))
            return testing::AssertionFailure() << "the capture was not delivered to the editor";
        return testing::AssertionSuccess();
    }
    }
    return testing::AssertionFailure() << "no such command";
}

class MinimisedWindow : public testing::TestWithParam<FrontRow> {};

// Each command that shows one of our windows shows it out of the minimised
// state the window manager put it in, in front of the others and active.
TEST_P(MinimisedWindow, ComesBackInFrontAndActive) {
    Desk desk;
    QWidget* window = showFirst(desk, GetParam().window);
    ASSERT_NE(window, nullptr) << "the window did not show";
    ASSERT_TRUE(minimise(*window));
    ASSERT_TRUE(ask(desk, GetParam()));
    const ServerView server(*window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.inFront(); }, TestSupport::stateDeadline))
        << "WM_STATE " << server.wmState() << (server.hiddenByWindowManager() ? ", hidden" : "")
        << (server.active() ? ", active" : ", not active");
    EXPECT_FALSE(window->isMinimized());
}

INSTANTIATE_TEST_SUITE_P(Table, MinimisedWindow,
                         testing::Values(FrontRow{"editorFromTheTray", Shown::editor, Asked::trayItem},
                                         FrontRow{"editorByItsShortcut", Shown::editor, Asked::shortcut},
                                         FrontRow{"editorOnASecondStart", Shown::editor, Asked::secondStart},
                                         FrontRow{"editorForACapture", Shown::editor, Asked::capture},
                                         FrontRow{"settingsFromTheTray", Shown::settings, Asked::trayItem},
                                         FrontRow{"settingsByItsShortcut", Shown::settings, Asked::shortcut},
                                         FrontRow{"reportFromTheTray", Shown::report, Asked::trayItem}),
                         TestSupport::RowName());

// The last "reopen_unshown" line's stage, or empty without one.
QString unshownStage() {
    QString stage;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")).toString() == u"reopen_unshown")
            stage = row.value(QStringLiteral("stage")).toString();
    return stage;
}

// A second start that shows nothing says why in the timing log.
TEST(SecondStart, WithAnAreaSelectionOpenSaysSoInTheTimingLog) {
    Desk desk;
    QCoro::Task<CaptureOutcome> selection = desk.openAreaSelection();
    ASSERT_TRUE(desk.delegate->capturing().selecting());
    ASSERT_TRUE(startAgain(*desk.delegate));
    EXPECT_EQ(unshownStage(), u"area_selection");
    EXPECT_FALSE(desk.editor().isVisible());
    desk.delegate->capturing().cancelSelection();
    EXPECT_EQ(TestSupport::awaitTask(std::move(selection)).kind, CaptureOutcome::cancelled);
}

TEST(SecondStart, WithoutAnEditorWindowSaysSoInTheTimingLog) {
    DelegateFixture fixture(false, std::make_unique<X11CaptureProvider>());
    fixture.delegate->shell().buildMenus();
    ASSERT_TRUE(startAgain(*fixture.delegate));
    EXPECT_EQ(unshownStage(), u"no_editor_window");
}

} // namespace
