/*
 * Runs the feedback panels and the preview window against a real X server and window manager, with
 * real pointer clicks and keys, to check what simulated time cannot: placement, stacking, and
 * which window stays active. Most tests use a fixture that first makes another window active, then
 * show a panel and ask the server whether that window still is. What the server or the window
 * manager does arrives later, so the tests poll for it up to a deadline before they compare. The
 * preview's own test does without the fixture, since there the preview itself must become active.
 */
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureFeedbackPreview.h"
#include "workflow/FeedbackController.h"
#include "workflow/FeedbackPreviewMode.h"
#include "workflow/MenuAcknowledgementReplica.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"
#include "workflow/NotchReceiptView.h"
#include "workflow/SymbolGlyph.h"
#include "workflow/TrayAcknowledgement.h"

#include "diagnostics/Metrics.h"
#include "platform/ScreenSpace.h"

#include "Programs.h"
#include "RecordingAnnouncer.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

using X11TestWindows::activeWindow;

using X11TestWindows::TestWindow;

// The initializer registers the environment before main runs, so that googletest sets it up ahead
// of the first test. Googletest takes ownership of the object, so it must not be deleted here.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A real click of the pointer's first button at a global point.
void clickAt(const QPoint& point) {
    // The sync option makes xdotool wait for the pointer to arrive before it presses, so that the
    // click does not land at the old position. A failed assertion returns only from this helper,
    // and the calling test goes on.
    ASSERT_TRUE(TestSupport::xdotool(
        {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click", "1"}));
}

class FeedbackOnX11 : public testing::Test {
protected:
    // Each test depends on the other window being active at its start. The activation waits for
    // the window manager, and the server is then asked once more; a failed assertion here keeps
    // the test body from running.
    void SetUp() override {
        ASSERT_NE(other.id(), 0u);
        ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(other.id())}));
        ASSERT_EQ(activeWindow(), QString::number(other.id()));
    }

    // Another application's window, active throughout.
    TestWindow other{QColor(0, 128, 0), {200, 200, 300, 200}};
    RecordingAnnouncer announcer;
};

TEST_F(FeedbackOnX11, HeadsUpPanelSitsTopRightAndLeavesTheForegroundAlone) {
    FeedbackController::Services services = FeedbackController::Services::system();
    services.announcer = &announcer;
    QVariantMap presented;
    // Keeps the fields as the controller sent them and still passes them on to the shared log, so
    // that the test can compare the full set with the row the log retains. It must be in place
    // before the controller is built from these services.
    services.record = [&](const QString& event, const QVariantMap& fields) {
        if (event == "feedback_presented") presented = fields;
        Metrics::shared().record(event, fields);
    };
    FeedbackController controller(services);
    controller.show("Saved to Pictures");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel(), TestSupport::stateDeadline));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() is the last column inside, one less than left plus width, hence the 1 added.
    // On an available area 1440 wide from 0, right() is 1439 and the panel starts at 1439 + 1 -
    // 390 - 20 = 1030, which leaves 20 pixels at its right.
    EXPECT_EQ(controller.panel()->geometry(), QRect(available.right() + 1 - 390 - 20, available.top() + 20, 390, 144));
    EXPECT_EQ(controller.panel()->mapToGlobal(QPoint(0, 0)), controller.panel()->geometry().topLeft());

    EXPECT_EQ(presented.value("foreground_unchanged"), true);
    EXPECT_EQ(presented.value("visible"), true);
    // The timing log keeps only its allow-listed fields of the row.
    const QVariantMap row = Metrics::shared().rows().last();
    EXPECT_EQ(row.value("event"), "feedback_presented");
    EXPECT_EQ(row.value("visible"), true);
    EXPECT_EQ(row.value("error"), true);
    EXPECT_EQ(FeedbackController::Services::system().frontmostProcess(), other.processID());
    EXPECT_EQ(activeWindow(), QString::number(other.id()));
}

// Where two of our windows lie in the X server's stacking order, among the
// root window's children: the later, the higher.
qsizetype stackingPlace(const QWidget& window) {
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The reply is allocated with malloc and belongs to the caller, so the pointer frees it on
    // every way out, the early returns included.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    if (!tree) return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t id = xcb_window_t(window.winId());
    // The server lists the children from bottom to top, so a greater index means a higher window.
    // The result is -1 when there was no reply or when the window is not a direct child of the
    // root, as when a window manager has put it in a frame.
    for (int child = 0; child < xcb_query_tree_children_length(tree.get()); ++child)
        if (children[child] == id) return child;
    return -1;
}

// A heads-up that comes while the user has a menu of ours open (the tray's)
// leaves it open, over the panel, with the keyboard: the keys meant for it
// choose in it, and none reaches the application in front.
TEST_F(FeedbackOnX11, AHeadsUpLeavesAnOpenMenuOpenWithTheKeyboard) {
    FeedbackController::Services services = FeedbackController::Services::system();
    services.announcer = &announcer;
    FeedbackController controller(services);
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("Capture Full Screen"));
    menu.addAction(QStringLiteral("Quit"));
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, [&](QAction* action) { chosen = action; });
    // Where the panel comes, at the top right, as a tray there opens it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Unlike exec, popup returns at once, so the test can show the panel while the menu is still
    // open.
    menu.popup(QPoint(available.right() - 300, available.top() + 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, TestSupport::stateDeadline));

    controller.show(
        QStringLiteral("Screenshot copied. The destination did not answer in time; paste it manually with Ctrl+V."));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel(), TestSupport::stateDeadline));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), &menu);
    // The stacking order matters only where the two overlap. The panel covers the rows from 20 to
    // 164 below the top of the available area, and the menu opens at 40 below it.
    EXPECT_TRUE(menu.geometry().intersects(controller.panel()->geometry()));
    EXPECT_GT(stackingPlace(menu), stackingPlace(*controller.panel()));
    // The keys go through the server to whatever holds the keyboard, not straight to the menu.
    // Down selects the first entry and Return triggers it, so the action recorded must be the
    // first one.
    ASSERT_TRUE(TestSupport::xdotool({"key", "Down", "Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen != nullptr; }, TestSupport::stateDeadline))
        << "the keys did not reach the menu";
    EXPECT_EQ(chosen, first);
    EXPECT_EQ(activeWindow(), QString::number(other.id()));
}

TEST_F(FeedbackOnX11, PointerOnThePanelPausesItsCountdown) {
    FeedbackController::Services services = FeedbackController::Services::system();
    services.announcer = &announcer;
    FeedbackController controller(services);
    // The pointer is put away from the top right corner first; if it were already where the panel
    // appears, the countdown could be paused before the check that it runs.
    QCursor::setPos(10, 900);
    controller.show("Copy failed");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel(), TestSupport::stateDeadline));
    ASSERT_TRUE(controller.hasTimer());
    QCursor::setPos(controller.panel()->geometry().center());
    // The enter event comes from the server through the event loop, so the pause is waited for, as
    // is the restart after the pointer leaves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.hasTimer(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(controller.isVisible());
    QCursor::setPos(10, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.hasTimer(); }, TestSupport::stateDeadline));
}

TEST_F(FeedbackOnX11, ClickedActionButtonClosesThePanelBeforeItsCallbackRuns) {
    FeedbackController::Services services = FeedbackController::Services::system();
    services.announcer = &announcer;
    FeedbackController controller(services);
    // Stays empty until the callback runs, which tells a callback that never came from one that
    // found the panel visible or closed.
    std::optional<bool> visibleInCallback;
    controller.onOpen = [&] { visibleInCallback = controller.isVisible(); };
    controller.show("Copy failed");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel(), TestSupport::stateDeadline));
    QPushButton* action = controller.actionButton();
    clickAt(action->mapToGlobal(action->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleInCallback.has_value(); }, TestSupport::stateDeadline));
    EXPECT_EQ(visibleInCallback, false);
    EXPECT_FALSE(controller.hasTimer());
    // The click reached the panel without activating it.
    EXPECT_EQ(activeWindow(), QString::number(other.id()));
}

TEST_F(FeedbackOnX11, NotchReceiptShowsOnTheSimulatedNotchWithoutTakingFocus) {
    MotionPreference motion;
    // This controller runs on real time, so the receipt appears and goes by itself and the test
    // has to wait for both.
    CaptureFeedbackController controller({}, {&Scheduler::realTime(), simulatedNotchDisplays, &motion, &announcer});
    controller.acknowledge(CaptureAcknowledgement::copied, true);
    NotchReceiptPanel* panel = controller.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestSupport::stateDeadline));
    const auto geometry = NotchReceiptGeometry::detect(simulatedNotchDisplays);
    ASSERT_TRUE(geometry);
    // The geometry is computed in the model's coordinates and must be converted to those of the
    // screen before it can be compared with the window's.
    EXPECT_EQ(panel->geometry(), ScreenSpace::current().fromModel(geometry->frame).toRect());
    EXPECT_EQ(panel->geometry().top(), 32 - 12);
    EXPECT_EQ(activeWindow(), QString::number(other.id()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isActive(); }, TestSupport::stateDeadline));
}

TEST(FeedbackPreviewOnX11, OpensActiveAndReplaysOnTheTrayIconAndTheSimulatedNotch) {
    QSystemTrayIcon trayIcon;
    CaptureFeedbackController feedback({}, feedbackPreviewServices());
    feedback.attach(trayIcon, SymbolGlyph::named("viewfinder")->image(18, 1, Qt::black));
    // Taken after the controller is attached and before the preview opens, as the picture at rest
    // with which the icon is compared once the opening copy is shown.
    const QImage rest = trayIcon.icon().pixmap(22).toImage();

    const std::unique_ptr<CaptureFeedbackPreview> preview = runFeedbackPreview(feedback);
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get(), TestSupport::stateDeadline));
    EXPECT_TRUE(
        X11TestWindows::windowsOf(QCoreApplication::applicationPid(), "Vantrel · Capture Feedback Preview", false)
            .contains(QString::number(preview->winId())));
    // Qt and the window manager each learn of the focus from the server.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == QString::number(preview->winId()); },
                                TestSupport::stateDeadline))
        << activeWindow().toStdString();
    // It opens on a copy, on the tray icon and below the simulated notch.
    EXPECT_NE(trayIcon.icon().pixmap(22).toImage(), rest);
    EXPECT_TRUE(feedback.isReceiptVisible());
    EXPECT_TRUE(preview->notchStatus()->text().contains("Simulated"));

    QPushButton* rapidPair = nullptr;
    for (QPushButton* button : preview->findChildren<QPushButton*>())
        if (button->text() == "Rapid Pair") rapidPair = button;
    ASSERT_TRUE(rapidPair);
    // Read just before the click, so that a greater count afterwards shows the tray icon changed
    // during the replay and not only for the opening copy.
    const int framesBefore = feedback.trayBinding()->iconChanges();
    clickAt(rapidPair->mapToGlobal(rapidPair->rect().center()));
    // The pair plays out in real time. Once the mock menu symbol shows the second copy, the
    // controller, the panel and the mock receipt are expected to show it too and are read without
    // a further wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->menuSymbol()->view().symbol().imageName() == "2.square"; },
                                TestSupport::stateDeadline));
    EXPECT_EQ(feedback.menuImage().symbol().imageName(), "2.square");
    EXPECT_EQ(feedback.burstCount(), 2);
    ASSERT_TRUE(feedback.panel());
    EXPECT_EQ(feedback.panel()->contentView()->symbol().imageName(), "2.circle.fill");
    EXPECT_EQ(preview->receipt()->symbol().imageName(), "2.circle.fill");
    EXPECT_GT(feedback.trayBinding()->iconChanges(), framesBefore);
}

} // namespace
