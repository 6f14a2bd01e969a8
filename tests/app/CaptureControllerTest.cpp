// The capture controller built on its own, over an empty desktop and a fake
// of the editor's side.
#include "app/capturing/CaptureController.h"
#include "ControllerParts.h"
#include "TestSupport.h"
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureEngine.h"
#include "capture/OperationGate.h"
#include "capture/WindowTargetResolver.h"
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

struct Captures : ControllerParts {
    Captures() {
        controller.onBenchmarkChange = [this] { ++benchmarkChanges; };
    }

    CaptureController::Editor editorSide() {
        CaptureController::Editor side;
        side.window = [this] { return &editorWindow; };
        side.otherWindows = [] { return QList<QWidget*>(); };
        side.setBackendEnabled = [this](bool enabled) { backendEnabled = enabled; };
        side.endTextEditing = [] {};
        side.setDocument = [](std::shared_ptr<CaptureDocument>, const QString&) {};
        side.present = [](QScreen*, double, const QString&, double) {};
        side.disarmTiming = [] {};
        side.status = [this] { return status; };
        side.setStatus = [this](const QString& text) { status = text; };
        side.writeClipboardPNG = [](const QByteArray&) {};
        side.showBenchmarkCapture = [](const QImage&, std::optional<double>, const QString&, double) {};
        side.show = [] {};
        side.showFixture = [this] { ++fixtureShown; };
        side.askBeforeReplacing = [](const SaveFirstPrompt::Question&, std::function<void()> then) { then(); };
        return side;
    }

    EmptyDesktop provider;
    CaptureEngine engine{provider};
    OperationGate gate;
    Preferences preferences{harness.defaults};
    WindowTargetResolver resolver{provider};
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    QWidget editorWindow;
    bool backendEnabled = true;
    int benchmarkChanges = 0;
    int fixtureShown = 0;
    CaptureController controller{{provider, engine, gate, preferences, harness.analytics, resolver, captureFeedback,
                                  feedback, errors, *pasteboard},
                                 editorSide()};
};

} // namespace

TEST(CaptureController, ABenchmarkSilencesAnalyticsAndRefusesCaptures) {
    Captures run;
    run.controller.setBenchmarkRunning(true);
    EXPECT_EQ(run.benchmarkChanges, 1);
    const CaptureOutcome outcome = QCoro::waitFor(run.controller.workflow().capture({CaptureMode::full, {}}));
    EXPECT_EQ(outcome.kind, CaptureOutcome::refused);
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_TRUE(run.harness.withoutSessions().isEmpty());
    run.controller.setBenchmarkRunning(false);
    EXPECT_EQ(run.benchmarkChanges, 2);
}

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
    run.controller.startBenchmark(1);
    EXPECT_FALSE(run.controller.benchmarkRunning());
    EXPECT_EQ(run.fixtureShown, 0);
    run.gate.finish(*token);

    run.editorWindow.show();
    run.controller.cancelBenchmark = true;
    run.controller.startBenchmark(1);
    EXPECT_TRUE(run.controller.benchmarkRunning());
    EXPECT_FALSE(run.controller.cancelBenchmark);
    EXPECT_FALSE(run.backendEnabled);
    EXPECT_EQ(run.fixtureShown, 1);
    EXPECT_FALSE(run.editorWindow.isVisible());
    // Cancelled before its first capture, the run ends and gives the backend
    // choice back.
    run.controller.cancelBenchmark = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.controller.benchmarkRunning(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(run.backendEnabled);
}
