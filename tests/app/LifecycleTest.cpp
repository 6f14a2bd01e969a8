#include "DelegateFixture.h"

#include "FakeUpdater.h"
#include "TestSupport.h"
#include "smartcapture/WindowSource.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct FakeReportWindow : SupportReportController {
    int* drafts;
    explicit FakeReportWindow(int* counter) : drafts(counter) {}
    void presentReport() override {}
    void saveDraft() override { ++*drafts; }
    bool showsSheet() const override { return false; }
};

// Sees the application's quit request on its way to ending the event loop.
struct QuitWatch : QObject {
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
        seen = seen || event->type() == QEvent::Quit;
        return false;
    }
};

// Whether the quit command asked the application to end.
bool quitEndsTheApplication(AppDelegate& delegate) {
    QuitWatch watch;
    qApp->installEventFilter(&watch);
    QTimer::singleShot(0, [&delegate] { delegate.commands.perform(Command::quit); });
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    QCoreApplication::exec();
    qApp->removeEventFilter(&watch);
    return watch.seen;
}

// The controller over a fake framework, with a prompt the test answers.
struct UpdatesFixture : DelegateFixture {
    UpdatesFixture() {
        delegate->shell().updates.make = [this] {
            auto made = std::make_unique<FakeUpdater>();
            updater = made.get();
            return delegate->shell().makeUpdateController(
                std::move(made),
                UpdateController::Dialogs{[this] {
                                              ++prompts;
                                              return UpdateController::RestartChoice::cancel;
                                          },
                                          [](const QString&, const QString&) -> QCoro::Task<std::optional<QString>> {
                                              co_return std::nullopt;
                                          }});
        };
        delegate->shell().updates.get()->start();
    }
    FakeUpdater* updater = nullptr;
    int prompts = 0;
};

TEST(Lifecycle, QuitWithAPendingInstallShowsTheRestartPromptAndKeepsRunning) {
    UpdatesFixture fixture;
    fixture.delegate->session().openTestImage();
    bool installed = false;
    ASSERT_TRUE(fixture.updater->delegate()->shouldPostponeRelaunch([&installed] { installed = true; }));
    EXPECT_FALSE(quitEndsTheApplication(*fixture.delegate));
    // Once from the framework's postponement, once from the quit.
    EXPECT_EQ(fixture.prompts, 2);
    EXPECT_FALSE(installed);
    EXPECT_TRUE(fixture.delegate->shell().updates.get()->hasPendingInstall());
}

TEST(Lifecycle, QuitWithoutAPendingInstallEndsTheApplication) {
    UpdatesFixture fixture;
    EXPECT_TRUE(quitEndsTheApplication(*fixture.delegate));
    EXPECT_EQ(fixture.prompts, 0);
}

TEST(Lifecycle, TeardownTellsAnalyticsOnceAndKeepsAnOpenReportAsADraft) {
    DelegateFixture fixture;
    int drafts = 0;
    fixture.delegate->reporting().window.make = [&drafts] { return std::make_unique<FakeReportWindow>(&drafts); };
    fixture.delegate->reporting().window.get();
    fixture.delegate->shutdown();
    fixture.delegate->shutdown();
    EXPECT_EQ(drafts, 1);
    EXPECT_EQ(fixture.events().count(QStringLiteral("app:launch_end")), 1);
}

TEST(Lifecycle, TeardownWithoutAReportWindowMakesNone) {
    DelegateFixture fixture;
    int drafts = 0;
    fixture.delegate->reporting().window.make = [&drafts] { return std::make_unique<FakeReportWindow>(&drafts); };
    fixture.delegate->shutdown();
    EXPECT_FALSE(fixture.delegate->reporting().window.isMade());
    EXPECT_EQ(drafts, 0);
}

// A desktop whose listing takes a while, and which tells whether it went
// while a listing still ran.
struct ListingState {
    std::atomic<bool> started = false;
    std::atomic<bool> listing = false;
    std::atomic<bool> goneWhileListing = false;
};

class SlowListingDesktop : public EmptyDesktop {
public:
    explicit SlowListingDesktop(std::shared_ptr<ListingState> state) : m_state(std::move(state)) {}
    ~SlowListingDesktop() override {
        if (m_state->listing) m_state->goneWhileListing = true;
    }
    ShareableContent shareableContent(ContentQuery) const override {
        const std::shared_ptr<ListingState> state = m_state;
        state->listing = true;
        state->started = true;
        // Work that takes a while yet once the delegate is told to go.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state->listing = false;
        return {};
    }

private:
    const std::shared_ptr<ListingState> m_state;
};

// A quit while Smart Capture freezes a window: the delegate waits for the
// freezing's work before its provider goes.
TEST(Lifecycle, ADelegateThatGoesWhileAWindowIsFrozenWaitsForTheWorkOnItsProvider) {
    const auto state = std::make_shared<ListingState>();
    DelegateFixture fixture(false, std::make_unique<SlowListingDesktop>(state));
    const WindowSource ownWindow{42, qint32(QCoreApplication::applicationPid()), QStringLiteral("Fixture"),
                                 CropRect{0, 0, 300, 200}};
    ASSERT_TRUE(fixture.delegate->smartCapture().startOn(ownWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->started.load(); }, TestSupport::stateDeadline));
    fixture.delegate.reset();
    EXPECT_FALSE(state->goneWhileListing);
    // The freezing's end, delivered now, finds nothing to resume.
    QCoreApplication::processEvents();
}

} // namespace
