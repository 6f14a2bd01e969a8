/*
 * Tests the tray icon and its menu against a real tray host and window manager on an X display. A
 * delegate builds its menus, the X server is asked where the icon landed in the panel, and xdotool
 * then sends clicks and keys there as a user would. The benchmark tests share RunningBenchmark,
 * whose start() must succeed before the icon's position is used or end() is called. A run's
 * progress and its end are read from the process-wide metrics rows, so they are counted against
 * what earlier tests left there.
 */
#include "DelegateFixture.h"
#include "TrayPanel.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/FixtureWindow.h"
#include "diagnostics/Metrics.h"
#include "platform/X11CaptureProvider.h"
#include "selftest/FixtureView.h"

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace {

using namespace TrayPanel;

// Registered before the tray host because gtest sets environments up in order of registration and
// tears them down in reverse. trayInPlace() holds only once the panel sits inside a window
// manager's frame, so without one it would never become true.
const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

const auto* trayHost = testing::AddGlobalTestEnvironment(new TrayHost);

// Counts the paints of a widget.
class Paints : public QObject {
public:
    // Qt drops the filter by itself when this object is destroyed, so it may live shorter than the
    // widget.
    explicit Paints(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // The base class returns false, so the event still reaches the widget and it paints as
        // usual.
        return QObject::eventFilter(watched, event);
    }
};

using TestSupport::xdotool;

bool clickAt(QPoint point) {
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// The rows belong to the whole process and outlive a single test, so callers compare sizes with an
// earlier count.
QList<QVariantMap> rowsNamed(const QString& event) {
    QList<QVariantMap> found;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")).toString() == event) found.append(row);
    return found;
}

// A delegate that captures the real display, with its tray icon in place
// and a 100-capture benchmark under way (several captures shown already).
struct RunningBenchmark {
    RunningBenchmark() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        // Baselines taken before the run: with 100 captures already recorded, start() waits for
        // 103, and with one end record already there, end() expects exactly two.
        captures = rowsNamed(QStringLiteral("benchmark_capture")).size();
        ends = rowsNamed(QStringLiteral("benchmark_end")).size();
    }
    bool start() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        // The panel moves while it docks, so the icon's centre is read only after this wait. If
        // the wait fails, the centre means nothing and start() returns false.
        const bool placed = QTest::qWaitFor([&] { return trayInPlace(connection); }, TestSupport::stateDeadline);
        icon = onScreen(connection, iconInTray(connection)).center();
        xcb_disconnect(connection);
        if (!placed) return false;
        delegate.commands.perform(Command::runBenchmark);
        // Checked without a wait in between: the command has to have started the run by the time
        // it returns.
        return delegate.capturing().benchmarkRunning() &&
               QTest::qWaitFor([&] { return rowsNamed(QStringLiteral("benchmark_capture")).size() >= captures + 3; },
                               TestSupport::stateDeadline);
    }
    // The run's end record, once it ended.
    std::optional<QVariantMap> end() {
        // A run may go on far longer than a single state change, hence a minute. Running out of
        // time gives nullopt, and so does a missing or a second end record.
        if (!QTest::qWaitFor([&] { return !delegate.capturing().benchmarkRunning(); }, 60000)) return std::nullopt;
        const QList<QVariantMap> found = rowsNamed(QStringLiteral("benchmark_end"));
        if (found.size() != ends + 1) return std::nullopt;
        return found.last();
    }

    // Declared before the reference below, which is bound from it; members are initialised in
    // order of declaration.
    DelegateFixture fixture{false, std::make_unique<X11CaptureProvider>()};
    AppDelegate& delegate = *fixture.delegate;
    qsizetype captures = 0;
    qsizetype ends = 0;
    QPoint icon;
};

} // namespace

TEST(TrayIcon, IsEmbeddedInTheTrayHostWithTheStatusMenu) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    {
        // A managed window of ours, in its window-manager frame, is not in the tray.
        QWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
        EXPECT_FALSE(embeddedInTray(connection));
    }

    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    ASSERT_NE(delegate.shell().statusItem(), nullptr);
    EXPECT_TRUE(delegate.shell().statusItem()->isVisible());
    // The line above asks Qt's own flag, which says nothing about the host; this one asks the X
    // server whether the icon's window has an ancestor in the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return embeddedInTray(connection); }, TestSupport::stateDeadline));
    xcb_disconnect(connection);

    QStringList titles;
    // actions() includes hidden items, so an item is listed here whether or not the menu would
    // show it at the moment.
    for (const QAction* item : delegate.shell().statusItem()->contextMenu()->actions())
        titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(titles, QStringList({"Cancel Benchmark", "Capture Full Screen", "Capture Area", "Capture Active Window",
                                   "Smart Capture… (Experimental)", "Show Editor", "Show Live Test Screen",
                                   "Report a Problem…", "Settings…", "Check for Updates…", "-", "Quit"}));
}

// A left click on the icon opens the same menu as a right click, as on
// other Linux trays.
TEST(TrayIcon, ALeftClickOpensTheStatusMenu) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayInPlace(connection); }, TestSupport::stateDeadline));
    const QPoint centre = onScreen(connection, iconInTray(connection)).center();
    xcb_disconnect(connection);
    ASSERT_FALSE(delegate.shell().statusMenu()->isVisible());
    QProcess click;
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                            QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    // This blocks without running our event loop, so the click is handled, and the menu opened,
    // only in the wait below.
    ASSERT_TRUE(click.waitForFinished(TestSupport::stateDeadline));
    ASSERT_EQ(click.exitCode(), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return delegate.shell().statusMenu()->isVisible(); }, TestSupport::stateDeadline));
    // The click's release does not choose the item under the pointer.
    EXPECT_EQ(delegate.shell().fixture(), nullptr);
    delegate.shell().statusMenu()->hide();
}

TEST(TrayIcon, MenuCommandsRunTheirActions) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    // Triggers the action directly, with no pointer and no open menu. If no item has this text
    // nothing runs, and the null check below fails.
    for (QAction* item : delegate.shell().statusItem()->contextMenu()->actions())
        if (item->text() == u"Show Live Test Screen") item->trigger();
    ASSERT_NE(delegate.shell().fixture(), nullptr);
    EXPECT_TRUE(delegate.shell().fixture()->isVisible());
}

// The editor shown for each capture used to shut the menu at once.
TEST(TrayIcon, DuringABenchmarkTheMenuStaysOpenAndItsCancelStopsTheRun) {
    RunningBenchmark run;
    ASSERT_TRUE(run.start());
    QMenu* menu = run.delegate.shell().statusMenu();
    ASSERT_TRUE(clickAt(run.icon));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, TestSupport::stateDeadline));
    // A user takes a moment to reach the item: the live test screen, which
    // redraws 30 times a second, draws 15 more frames, time for several of
    // the run's captures, and the menu is still open.
    ASSERT_NE(run.delegate.shell().fixture(), nullptr);
    Paints paints(*run.delegate.shell().fixture()->view());
    // Also ends when the menu closes, so a failure shows at once instead of after the deadline.
    // Fifteen frames at 30 a second are about half a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count >= 15 || !menu->isVisible(); }, TestSupport::stateDeadline));
    ASSERT_TRUE(menu->isVisible());
    QAction* cancel = nullptr;
    for (QAction* item : menu->actions())
        if (item->text() == u"Cancel Benchmark") cancel = item;
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisible());
    // actionGeometry() is relative to the menu, while xdotool wants a point on the screen. A
    // hidden action has no area to click, hence the visibility check first.
    ASSERT_TRUE(clickAt(menu->mapToGlobal(menu->actionGeometry(cancel).center())));
    const std::optional<QVariantMap> end = run.end();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->value(QStringLiteral("cancelled")).toBool());
    // Fewer than the full 100 captures shows that the run was cut short, not merely marked as
    // cancelled at its end.
    EXPECT_LT(end->value(QStringLiteral("count")).toInt(), 100);
    EXPECT_FALSE(menu->isVisible());
}

TEST(TrayIcon, EscapeStopsABenchmark) {
    RunningBenchmark run;
    ASSERT_TRUE(run.start());
    // Whichever of our windows has the keys, the live test screen or the
    // editor between its flashes.
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() != nullptr; }, TestSupport::stateDeadline));
    // xdotool is given no window, so the key goes to whichever one holds the input focus; without
    // the wait above it could go to none of ours.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    const std::optional<QVariantMap> end = run.end();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->value(QStringLiteral("cancelled")).toBool());
    EXPECT_LT(end->value(QStringLiteral("count")).toInt(), 100);
}
