#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"

#include "capture/Metrics.h"
#include "platform/ScreenSpace.h"

#include "RecordingAnnouncer.h"
#include "X11TestWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using X11TestWindows::TestWindow;

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// The window the window manager calls active, as xdotool reads it.
QString activeWindow() {
    QProcess xdotool;
    xdotool.start("xdotool", {"getactivewindow"});
    xdotool.waitForFinished();
    return QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed();
}

class FeedbackOnX11 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(other.id(), 0u);
        ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(other.id())}), 0);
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
    services.record = [&](const QString& event, const QVariantMap& fields) {
        if (event == "feedback_presented") presented = fields;
        Metrics::shared().record(event, fields);
    };
    FeedbackController controller(services);
    controller.show("Saved to Pictures");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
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

TEST_F(FeedbackOnX11, PointerOnThePanelPausesItsCountdown) {
    FeedbackController::Services services = FeedbackController::Services::system();
    services.announcer = &announcer;
    FeedbackController controller(services);
    QCursor::setPos(10, 900);
    controller.show("Copy failed");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel()));
    ASSERT_TRUE(controller.hasTimer());
    QCursor::setPos(controller.panel()->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.hasTimer(); }));
    EXPECT_TRUE(controller.isVisible());
    QCursor::setPos(10, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.hasTimer(); }));
}

TEST_F(FeedbackOnX11, NotchReceiptShowsOnTheSimulatedNotchWithoutTakingFocus) {
    MotionPreference motion;
    CaptureFeedbackController controller({}, {&Scheduler::realTime(), simulatedNotchDisplays, &motion, &announcer});
    controller.acknowledge(CaptureAcknowledgement::copied, true);
    NotchReceiptPanel* panel = controller.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const auto geometry = NotchReceiptGeometry::detect(simulatedNotchDisplays);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(panel->geometry(), ScreenSpace::current().fromModel(geometry->frame).toRect());
    EXPECT_EQ(panel->geometry().top(), 32 - 12);
    EXPECT_EQ(activeWindow(), QString::number(other.id()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isActive(); }, 4000));
}

} // namespace
