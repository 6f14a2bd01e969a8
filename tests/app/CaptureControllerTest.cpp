// The capture controller built on its own, over an empty desktop and a fake
// of the editor's side.
#include "app/capturing/CaptureController.h"
#include "AwaitTask.h"
#include "ControllerParts.h"
#include "TestSupport.h"
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageClipboard.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/WindowTargetResolver.h"
#include "platform/AccessibilityThread.h"
#include "platform/EmptyDesktop.h"
#include "platform/Pasteboard.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// The benchmark's side of the editor: every question answered at once.
struct FakeBenchmarkEditor : BenchmarkEditor {
    void showBenchmarkCapture(const QImage&, std::optional<double>, const QString&, double) override {}
    void showEditor() override {}
    // Continues within the call, so nothing has to wait for an answer.
    void askBeforeReplacing(const SaveFirstPrompt::Question&, std::function<void()> then) override { then(); }
};

// The controller is declared last because it is handed references to the members above it: they
// are built before it and destroyed after it. The callbacks capture this, so an instance must stay
// where it was built.
struct Captures : CaptureParts<EmptyDesktop> {
    Captures() {
        windows.setEditor(&editorWindow);
        controller.onBenchmarkChange = [this] { ++benchmarkChanges; };
    }

    CaptureEngine engine{provider};
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    ImageClipboard clipboard{*pasteboard};
    QWidget editorWindow;
    FakeCaptureEditor editor{status};
    FakeBenchmarkEditor benchmarkEditor;
    // Counts each change reported, so switching the benchmark on and off again makes 2.
    int benchmarkChanges = 0;
    int fixtureShown = 0;
    CaptureController controller{services,
                                 {
                                     .engine = engine,
                                     .clipboard = clipboard,
                                     .accessibility = AccessibilityThread::shared(),
                                     .editor = editor,
                                     .benchmarkEditor = benchmarkEditor,
                                     .showFixture = [this] { ++fixtureShown; },
                                 }};
};

} // namespace

// Only the flag is set here; no run is started. The refused capture must leave the gate free and
// record no event, unlike a capture refused by a busy gate, which is recorded.
TEST(CaptureController, ABenchmarkSilencesAnalyticsAndRefusesCaptures) {
    Captures run;
    run.controller.setBenchmarkRunning(true);
    EXPECT_EQ(run.benchmarkChanges, 1);
    const CaptureOutcome outcome = TestSupport::awaitTask(run.controller.workflow().capture({CaptureMode::full, {}}));
    EXPECT_EQ(outcome.kind, CaptureOutcome::refused);
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_TRUE(run.harness.withoutSessions().isEmpty());
    run.controller.setBenchmarkRunning(false);
    EXPECT_EQ(run.benchmarkChanges, 2);
}

// The rejection is recorded by the time capture() returns, with the source the capture was given.
// The refused capture must also leave the gate with its holder: the token taken beforehand stays
// current.
TEST(CaptureController, ABusyGateRefusesACaptureUnderTheHotKeysSource) {
    Captures run;
    const std::optional<QUuid> token = run.gate.begin();
    ASSERT_TRUE(token);
    run.controller.capture(CaptureMode::area, CaptureAction::area, CaptureSource::globalShortcut);
    ASSERT_EQ(run.harness.withoutSessions().size(), 1);
    const AnalyticsHarness::Recorded rejected = run.harness.withoutSessions().first();
    EXPECT_EQ(rejected.name, AnalyticsEvent(AnalyticsEvent::captureReject).rawValue());
    EXPECT_EQ(rejected.properties.value(QStringLiteral("action_source")), QStringLiteral("global_shortcut"));
    EXPECT_TRUE(run.gate.isCurrent(*token));
}

TEST(CaptureController, ABenchmarkStartsOnlyWhenNothingRuns) {
    Captures run;
    const std::optional<QUuid> token = run.gate.begin();
    ASSERT_TRUE(token);
    // With the gate held, the start is dropped before it has any effect: the fixture is not shown.
    run.controller.startBenchmark(1);
    EXPECT_FALSE(run.controller.benchmarkRunning());
    EXPECT_EQ(run.fixtureShown, 0);
    run.gate.finish(*token);

    // Shown first, so that the check below can tell that starting the benchmark hides the editor.
    run.editorWindow.show();
    // A cancellation made while nothing runs must not carry over: the next start begins with
    // benchmarkCancelled() false.
    run.controller.cancelBenchmark();
    run.controller.startBenchmark(1);
    EXPECT_TRUE(run.controller.benchmarkRunning());
    EXPECT_FALSE(run.controller.benchmarkCancelled());
    EXPECT_FALSE(run.editor.backendEnabled);
    EXPECT_EQ(run.fixtureShown, 1);
    EXPECT_FALSE(run.editorWindow.isVisible());
    // Cancelled before its first capture, the run ends and gives the backend
    // choice back.
    run.controller.cancelBenchmark();
    // The cancelled run ends only as the event loop turns, hence the wait instead of a direct
    // check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.controller.benchmarkRunning(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(run.editor.backendEnabled);
}
