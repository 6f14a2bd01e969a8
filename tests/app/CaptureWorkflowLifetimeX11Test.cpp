// A capture workflow dropped while one of its captures waits, as a check
// suite or a test drops its controllers while the event loop runs: the
// capture resumes, finds its workflow gone and ends, or unwinds with the
// waits its workflow guards, touching nothing of it.
#include "AwaitTask.h"
#include "ControllerParts.h"
#include "HeldWorkers.h"
#include "TestSupport.h"
#include "base/WaitAbandoned.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageClipboard.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/SelectionOverlays.h"
#include "capture/WindowTargetResolver.h"
#include "platform/AccessibilityThread.h"
#include "platform/Clock.h"
#include "platform/EmptyDesktop.h"
#include "platform/FocusService.h"
#include "platform/Pasteboard.h"
#include "settings/Preferences.h"
#include "workflow/CaptureStatus.h"
#include "workflow/PasteBackTarget.h"
#include "workflow/Scheduler.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

// A desktop whose every display capture is counted.
struct CountingDesktop : EmptyDesktop {
    QImage captureArea(const QRectF&) const override {
        ++captures;
        return TestSupport::solidImage(64, 48);
    }
    QImage captureDisplay(const ContentFilter&) const override {
        ++captures;
        return TestSupport::solidImage(64, 48);
    }
    mutable std::atomic<int> captures = 0;
};

// The accessibility thread held by a job until released, so that the
// questions asked meanwhile wait behind it, as behind a destination that is
// slow to answer.
class HeldThread {
public:
    HeldThread()
        : m_job(AccessibilityThread::shared().run(
              nullptr,
              [released = m_released] {
                  const QDeadlineTimer deadline(TestSupport::stateDeadline);
                  while (!*released && !deadline.hasExpired())
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
              },
              std::chrono::milliseconds(TestSupport::stateDeadline))) {}
    ~HeldThread() { release(); }
    void release() { *m_released = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_released = std::make_shared<std::atomic<bool>>(false);
    QCoro::Task<> m_job;
};

// A text field of another application, with the shortcut's keys still down,
// whose every answer comes from the accessibility thread as the desktop's do.
class ThreadedDestination final : public FocusService {
public:
    // Whether the application said its field took the focus.
    bool toldItsField = false;
    // The questions asked so far.
    int asked = 0;

    QCoro::Task<bool> isTrusted(const QObject* guard) override { return answer(guard, true); }
    std::optional<DesktopWindow> frontmostWindow() override { return m_front; }
    bool hasInputFocus(const DesktopWindow&) override { return true; }
    void activate(const DesktopWindow&) override {}
    bool modifiersDown() override { return true; }
    QList<quint8> keysDown() override { return {}; }
    PasteKeystroke postPaste() override { return PasteKeystroke::posted; }
    QCoro::Task<std::optional<AccessibleElement>> focusedElement(const QObject* guard, qint32) override {
        return answer(guard, std::optional<AccessibleElement>());
    }
    QCoro::Task<std::optional<AccessibleElement>> lastFocusedElement(const QObject* guard, qint32) override {
        return answer(guard, toldItsField ? std::optional(m_field) : std::nullopt);
    }
    QCoro::Task<std::optional<AccessibleElement>> focusedWindow(const QObject* guard, qint32) override {
        return answer(guard, std::optional(m_window));
    }
    QCoro::Task<std::optional<AccessibleElement>> windowOf(const QObject* guard, AccessibleElement) override {
        return answer(guard, std::optional(m_window));
    }
    QCoro::Task<QList<AccessibleElement>> children(const QObject* guard, AccessibleElement) override {
        return answer(guard, QList<AccessibleElement>());
    }
    QCoro::Task<AccessibleDescription> describe(const QObject* guard, AccessibleElement) override {
        return answer(guard,
                      AccessibleDescription{AccessibleRole::entry,
                                            AccessibleStates{.editable = true, .enabled = true, .focused = true}});
    }
    QCoro::Task<> refocus(const QObject* guard, AccessibleElement, std::chrono::milliseconds bound) override {
        ++asked;
        return AccessibilityThread::shared().run(
            guard, [] {}, bound);
    }
    QCoro::Task<bool> hasFocusAgain(const QObject* guard, AccessibleElement, AccessibleElement, AccessibleElement,
                                    std::chrono::milliseconds) override {
        return answer(guard, true);
    }

private:
    template <typename T>
    QCoro::Task<T> answer(const QObject* guard, T value) {
        ++asked;
        return AccessibilityThread::shared().run(guard, [value] { return value; });
    }

    // The application of the process that started the test, which outlives it.
    const std::optional<DesktopWindow> m_front =
        DesktopWindow{1, RunningApplication::forProcess(qint32(::getppid())).value_or(RunningApplication{}),
                      QStringLiteral("Destination"), QStringLiteral("Destination")};
    const AccessibleElement m_field{QStringLiteral(":1.9"), QStringLiteral("/field")};
    const AccessibleElement m_window{QStringLiteral(":1.9"), QStringLiteral("/window")};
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
        // Another window of ours, which a capture hides rather than withdraws.
        windows.add(window);
        clipboard.divert([this](const QByteArray&) {
            ++clipboardWrites;
            if (onClipboardWrite) onClipboardWrite();
        });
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
    std::function<void()> onClipboardWrite;
    std::shared_ptr<ThreadedDestination> destination = std::make_shared<ThreadedDestination>();
    // What the capture waits for, let go once the workflow has gone.
    std::optional<HeldWorkers> workers;
    std::optional<HeldThread> thread;
    std::unique_ptr<CaptureWorkflow> workflow = std::make_unique<CaptureWorkflow>(
        services, CaptureWorkflow::Parts{
                      .engine = engine,
                      .clipboard = clipboard,
                      .overlays = overlays,
                      .editor = editor,
                      .status = *this,
                      .capturePasteTarget =
                          [this] {
                              // The lookup waits for the workflow, as the
                              // capture controller's does for the controller.
                              return PasteBackTarget::captureFocusedTarget(destination, Scheduler::realTime(),
                                                                           workflow.get(), false);
                          },
                      .activateApplication = {},
                  });
};

struct DropRow {
    const char* name;
    // Starts a capture that is left waiting.
    std::function<QCoro::Task<CaptureOutcome>(Road&)> start;
    // What the capture did before its workflow went: screens read, PNGs
    // written to the clipboard.
    int captures = 0;
    int clipboardWrites = 0;
    // Whether the capture unwinds with a wait its workflow guards, instead
    // of ending as dropped.
    bool unwinds = false;
};

class DroppedWorkflow : public testing::TestWithParam<DropRow> {};

TEST_P(DroppedWorkflow, LeavesItsWaitingCaptureToEndWithoutIt) {
    const DropRow& row = GetParam();
    Road road;
    std::optional<CaptureOutcome> outcome;
    bool unwound = false;
    const auto follow = [&outcome, &unwound](QCoro::Task<CaptureOutcome> capture) -> QCoro::Task<> {
        try {
            outcome = co_await std::move(capture);
        } catch (const WaitAbandoned&) {
            unwound = true;
        }
    };
    const QCoro::Task<> following = follow(row.start(road));
    ASSERT_FALSE(outcome.has_value());
    ASSERT_FALSE(unwound);

    road.workflow.reset();
    if (road.workers) road.workers->release();
    if (road.thread) road.thread->release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value() || unwound; }, TestSupport::stateDeadline));
    if (row.unwinds) {
        EXPECT_TRUE(unwound);
    } else {
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->kind, CaptureOutcome::dropped);
    }
    // The answers still on their way come to nothing.
    TestSupport::awaitTask(AccessibilityThread::shared().run(nullptr, [] {}));
    QTest::qWait(0);
    EXPECT_EQ(road.provider.captures, row.captures);
    EXPECT_EQ(road.clipboardWrites, row.clipboardWrites);
}

// Our window is still shown after the capture hid it (the X11 SHM capture
// reads it with the screen), so the capture waits for the screen to settle,
// a millisecond at a time.
QCoro::Task<CaptureOutcome> settling(Road& road, CaptureAction action) {
    road.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&road.window, TestSupport::stateDeadline));
    road.engine.setBackend(CaptureEngine::Backend::rectangle);
    return road.workflow->capture({CaptureMode::full, action});
}

INSTANTIATE_TEST_SUITE_P(Table, DroppedWorkflow,
                         testing::Values(
                             // The PNG of the clipboard is encoded on Qt's pool, held until the
                             // workflow has gone.
                             DropRow{"while_the_png_is_encoded",
                                     [](Road& road) {
                                         road.workers.emplace();
                                         const std::optional<QUuid> token = road.gate.begin();
                                         return road.workflow->deliver({.image = TestSupport::solidImage(640, 480),
                                                                        .screen = QGuiApplication::primaryScreen(),
                                                                        .requestedAt = Clock::systemUptime(),
                                                                        .token = token.value_or(QUuid())});
                                     }},
                             DropRow{"while_the_screen_settles",
                                     [](Road& road) {
                                         road.workers.emplace();
                                         return settling(road, CaptureAction::full);
                                     }},
                             // A capture and paste: the lookup of the field, started beside the
                             // capture, has asked the destination whether accessibility is on,
                             // and the answer comes once the workflow has gone.
                             DropRow{"while_the_paste_target_is_looked_up",
                                     [](Road& road) {
                                         road.thread.emplace();
                                         return settling(road, CaptureAction::fullPaste);
                                     }},
                             // The capture is delivered and its paste has asked the destination
                             // whether its field is still there when the workflow goes.
                             DropRow{"while_the_paste_asks_the_destination",
                                     [](Road& road) {
                                         road.destination->toldItsField = true;
                                         road.engine.setBackend(CaptureEngine::Backend::rectangle);
                                         int askedWhenHeld = 0;
                                         road.onClipboardWrite = [&road, &askedWhenHeld] {
                                             road.thread.emplace();
                                             askedWhenHeld = road.destination->asked;
                                         };
                                         QCoro::Task<CaptureOutcome> capture =
                                             road.workflow->capture({CaptureMode::full, CaptureAction::fullPaste});
                                         EXPECT_TRUE(QTest::qWaitFor(
                                             [&] { return road.thread && road.destination->asked > askedWhenHeld; },
                                             TestSupport::stateDeadline))
                                             << "the paste asked nothing";
                                         road.onClipboardWrite = {};
                                         return capture;
                                     },
                                     1, 1, true}),
                         TestSupport::RowName());

} // namespace
