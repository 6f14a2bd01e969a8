// A quit while a capture waits for the window system, at each of its steps:
// the desktop holds the capture there until the quit has begun, as a large
// display or a busy X server holds it, and the application ends with the
// capture unwound, nothing of it run on what the quit took down.
#include "AwaitTask.h"
#include "DelegateFixture.h"
#include "TestSupport.h"
#include "base/WaitAbandoned.h"
#include "editor/Command.h"
#include "platform/RunningApplication.h"
#include "platform/ScreenSpace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The desktop's calls that the engine makes on its workers.
enum class Step { preparation, listing, displayPixels, screenPixels, windowPixels };

// What the held desktop shares with the test, which outlives it.
struct Hold {
    explicit Hold(Step held) : step(held) {}

    const Step step;
    std::atomic<bool> reached = false;
    std::atomic<bool> desktopGone = false;
    // Once released, every call of the step passes.
    QSemaphore released;
};

// One display per screen, this process's application, and in front a window
// of another process (this test's parent). A call of the held step on a
// worker waits there until the test releases it.
class HeldDesktop : public CaptureProvider {
public:
    static constexpr quint32 windowID = 77;

    explicit HeldDesktop(std::shared_ptr<Hold> hold)
        : m_hold(std::move(hold)), m_other(RunningApplication::forProcess(::getppid())) {}
    ~HeldDesktop() override { m_hold->desktopGone = true; }

    void prepare() const override { pass(Step::preparation); }
    ShareableContent shareableContent(ContentQuery) const override {
        pass(Step::listing);
        ShareableContent content;
        const ScreenSpace space = ScreenSpace::current();
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (qsizetype index = 0; index < screens.size(); ++index)
            content.displays.append({quint32(index + 1), space.toModel(QRectF(screens[index]->geometry()))});
        content.applications = {RunningApplication::current()};
        if (m_other) content.applications.append(*m_other);
        ShareableWindow window;
        window.windowID = windowID;
        window.frame = QRectF(100, 100, 400, 300);
        window.owningApplication = m_other;
        window.isOnScreen = true;
        content.windows = {window};
        return content;
    }
    std::optional<quint32> displayNumber(const QScreen& screen) const override {
        return quint32(QGuiApplication::screens().indexOf(&screen) + 1);
    }
    std::optional<RunningApplication> frontmostApplication() const override { return m_other; }
    QImage captureArea(const QRectF& area) const override {
        pass(Step::screenPixels);
        return TestSupport::solidImage(int(area.width()), int(area.height()));
    }
    QImage captureDisplay(const ContentFilter& filter) const override {
        pass(Step::displayPixels);
        return TestSupport::solidImage(int(filter.display.frame.width()), int(filter.display.frame.height()));
    }
    QImage captureWindow(quint32) const override {
        pass(Step::windowPixels);
        return TestSupport::solidImage(400, 300);
    }
    bool hasDrawn(quint32) const override { return true; }

private:
    void pass(Step step) const {
        if (step != m_hold->step || QThread::currentThread() == QCoreApplication::instance()->thread()) return;
        m_hold->reached = true;
        m_hold->released.acquire();
        m_hold->released.release();
    }

    const std::shared_ptr<Hold> m_hold;
    const std::optional<RunningApplication> m_other;
};

// The task's end, whatever it gives.
template <typename T>
QCoro::Task<> ending(QCoro::Task<T> task) {
    co_await std::move(task);
}

QCoro::Task<> capturing(AppDelegate& delegate, CaptureMode mode) {
    return ending(delegate.capturing().workflow().capture({mode, std::nullopt}));
}

// Quits as Ctrl+Q does, and the delegate goes as the event loop ends, as the
// application's start wires it. The held step is let go as the quit begins,
// so its work ends while the delegate goes. Gives the loop's status.
int quitApplication(DelegateFixture& fixture, Hold& hold) {
    QObject wiring;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &wiring, [&] {
        hold.released.release();
        fixture.delegate->shutdown();
        fixture.delegate.reset();
    });
    QTimer::singleShot(0, &wiring, [&fixture] { fixture.delegate->commands.perform(Command::quit); });
    // Only bounds a quit that does not end the loop.
    QTimer::singleShot(TestSupport::stateDeadline, &wiring, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

struct QuitRow {
    std::string name;
    Step held;
    CaptureEngine::Backend backend = CaptureEngine::Backend::configured;
    // Whether the start's preparation has readied the clean captures' filters.
    bool prepared = false;
    std::function<QCoro::Task<>(AppDelegate&)> start;
};

class QuitDuringCapture : public testing::TestWithParam<QuitRow> {};

TEST_P(QuitDuringCapture, EndsTheRunAndUnwindsTheCapture) {
    const QuitRow& row = GetParam();
    const auto hold = std::make_shared<Hold>(row.held);
    DelegateFixture fixture(false, std::make_unique<HeldDesktop>(hold));
    AppDelegate& delegate = *fixture.delegate;
    delegate.engine().setBackend(row.backend);
    if (row.prepared) {
        TestSupport::awaitTask(delegate.engine().prepare());
        ASSERT_FALSE(delegate.engine().screenFilters().isEmpty());
    }
    QCoro::Task<> task = row.start(delegate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold->reached.load(); }, TestSupport::stateDeadline))
        << "the capture did not reach the held step";

    EXPECT_EQ(quitApplication(fixture, *hold), 0);
    EXPECT_FALSE(fixture.delegate);
    EXPECT_TRUE(hold->desktopGone);
    // The wait went with the engine: the capture unwound instead of going on.
    EXPECT_THROW(TestSupport::awaitTask(std::move(task)), WaitAbandoned);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, QuitDuringCapture,
    testing::Values(QuitRow{"preparing_at_the_start", Step::preparation, CaptureEngine::Backend::configured, false,
                            [](AppDelegate& delegate) { return delegate.engine().prepare(); }},
                    QuitRow{"listing_for_a_clean_display", Step::listing, CaptureEngine::Backend::configured, false,
                            [](AppDelegate& delegate) { return capturing(delegate, CaptureMode::full); }},
                    QuitRow{"reading_a_clean_display", Step::displayPixels, CaptureEngine::Backend::configured, true,
                            [](AppDelegate& delegate) { return capturing(delegate, CaptureMode::full); }},
                    QuitRow{"reading_the_displays_of_an_area", Step::displayPixels, CaptureEngine::Backend::configured,
                            true, [](AppDelegate& delegate) { return capturing(delegate, CaptureMode::area); }},
                    QuitRow{"reading_the_screen_as_shown", Step::screenPixels, CaptureEngine::Backend::rectangle, false,
                            [](AppDelegate& delegate) { return capturing(delegate, CaptureMode::full); }},
                    QuitRow{"listing_for_a_window", Step::listing, CaptureEngine::Backend::configured, false,
                            [](AppDelegate& delegate) { return capturing(delegate, CaptureMode::window); }},
                    QuitRow{"reading_a_window", Step::windowPixels, CaptureEngine::Backend::configured, false,
                            [](AppDelegate& delegate) { return capturing(delegate, CaptureMode::window); }}),
    TestSupport::RowName());

} // namespace
