/*
 * Runs the capture feedback suite once on the real-time scheduler, beside a window of another
 * application. Success means the exact count, the printed line, and that other window still being
 * active at the end.
 */
#include "selftest/FeedbackSuite.h"
#include "selftest/SelfTests.h"

#include "workflow/MotionPreference.h"

#include "AwaitTask.h"
#include "Programs.h"
#include "RecordingAnnouncer.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

namespace {

using X11TestWindows::activeWindow;

// Registered while globals are initialised, before main, so that its set-up comes before the first
// test; GoogleTest takes ownership of the object.
const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// The whole suite in real time on a real X server, with the seam's simulated
// notch, while another application's window stays active throughout.
TEST(FeedbackSuiteInRealTime, PassesEveryCheckOnTheSimulatedNotch) {
    X11TestWindows::TestWindow other(QColor(0, 128, 0), {200, 200, 300, 200});
    ASSERT_NE(other.id(), 0u);
    // Waits until the window is really active, or the final comparison could fail for a late
    // activation.
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(other.id())}));

    MotionPreference motion;
    RecordingAnnouncer announcer;
    const qint64 before = SelfTests::checks;
    testing::internal::CaptureStdout();
    std::exception_ptr failure;
    try {
        TestSupport::awaitTask(
            SelfTests::runCaptureFeedbackChecks({&Scheduler::realTime(), simulatedNotchDisplays, &motion, &announcer}));
    } catch (...) {
        // Kept until the capture of standard output has ended, since rethrowing at once would
        // leave it switched on.
        failure = std::current_exception();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    if (failure) std::rethrow_exception(failure);
    EXPECT_EQ(SelfTests::checks - before, 26);
    EXPECT_EQ(printed, "Passed " + std::to_string(SelfTests::checks) + " checks including capture feedback\n");
    EXPECT_EQ(activeWindow(), QString::number(other.id()));
}

} // namespace
