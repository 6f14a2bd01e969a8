// A capture workflow dropped while one of its captures waits, as a check
// suite or a test drops its controllers while the event loop runs: the
// capture resumes, finds its workflow gone and ends, touching nothing of it.
#include "ControllerParts.h"
#include "HeldWorkers.h"
#include "TestSupport.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageClipboard.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/SelectionOverlays.h"
#include "capture/WindowTargetResolver.h"
#include "platform/Clock.h"
#include "platform/EmptyDesktop.h"
#include "platform/Pasteboard.h"
#include "settings/Preferences.h"
#include "workflow/CaptureStatus.h"

#include <QGuiApplication>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// A desktop whose every display capture is counted.
struct CountingDesktop : EmptyDesktop {
    QImage captureDisplay(const ContentFilter&) const override {
        ++captures;
        return TestSupport::solidImage(64, 48);
    }
    mutable std::atomic<int> captures = 0;
};

// A window of ours that stays on the screen when a capture hides it: the
// capture then waits for the screen to settle until its settle time is up.
struct StayingWindow : QWidget {
    void setVisible(bool visible) override {
        if (visible) QWidget::setVisible(true);
    }
};

// The capture road over a counting desktop, our one window and a clipboard
// that counts what reaches it.
struct Road : CaptureParts<CountingDesktop>, CaptureStatus {
    Road() {
        windows.setEditor(&window);
        clipboard.divert([this](const QByteArray&) { ++clipboardWrites; });
        preferences.setCaptureOutput(CaptureOutput::clipboard);
        preferences.setAutoOpen(false);
    }
    bool benchmarkRunning() const override { return false; }
    bool selecting() const override { return false; }

    CaptureEngine engine{provider};
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    ImageClipboard clipboard{*pasteboard};
    SelectionOverlays overlays;
    FakeCaptureEditor editor{status};
    StayingWindow window;
    int clipboardWrites = 0;
    std::unique_ptr<CaptureWorkflow> workflow =
        std::make_unique<CaptureWorkflow>(services, CaptureWorkflow::Parts{
                                                        .engine = engine,
                                                        .clipboard = clipboard,
                                                        .overlays = overlays,
                                                        .editor = editor,
                                                        .status = *this,
                                                        .capturePasteTarget = {},
                                                        .activateApplication = {},
                                                    });
};

struct DropRow {
    const char* name;
    // Starts a capture that is left waiting.
    std::function<QCoro::Task<CaptureOutcome>(Road&)> start;
};

class DroppedWorkflow : public testing::TestWithParam<DropRow> {};

TEST_P(DroppedWorkflow, LeavesItsWaitingCaptureToEndWithoutIt) {
    Road road;
    // The encoder's work stays queued until the workflow has gone.
    HeldWorkers workers;
    std::optional<CaptureOutcome> outcome;
    const auto follow = [&outcome](QCoro::Task<CaptureOutcome> capture) -> QCoro::Task<> {
        outcome = co_await std::move(capture);
    };
    const QCoro::Task<> following = follow(GetParam().start(road));
    ASSERT_FALSE(outcome.has_value());

    road.workflow.reset();
    workers.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, TestSupport::stateDeadline));
    EXPECT_EQ(outcome->kind, CaptureOutcome::dropped);
    EXPECT_EQ(road.provider.captures, 0);
    EXPECT_EQ(road.clipboardWrites, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DroppedWorkflow,
                         testing::Values(
                             // The PNG of the clipboard is encoded on Qt's pool.
                             DropRow{"while_the_png_is_encoded",
                                     [](Road& road) {
                                         const std::optional<QUuid> token = road.gate.begin();
                                         return road.workflow->deliver({.image = TestSupport::solidImage(640, 480),
                                                                        .screen = QGuiApplication::primaryScreen(),
                                                                        .requestedAt = Clock::systemUptime(),
                                                                        .token = token.value_or(QUuid())});
                                     }},
                             // Our window is still shown after the capture hid it (the X11 SHM
                             // capture reads it with the screen), so the capture waits for the
                             // screen to settle, a millisecond at a time.
                             DropRow{"while_the_screen_settles",
                                     [](Road& road) {
                                         road.window.show();
                                         EXPECT_TRUE(
                                             QTest::qWaitForWindowExposed(&road.window, TestSupport::stateDeadline));
                                         road.engine.setBackend(CaptureEngine::Backend::rectangle);
                                         return road.workflow->capture({CaptureMode::full, CaptureAction::full});
                                     }}),
                         TestSupport::RowName());

} // namespace
