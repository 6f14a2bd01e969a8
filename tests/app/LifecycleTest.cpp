#include "DelegateFixture.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct FakeUpdates : UpdateController {
    bool pending = false;
    int prompts = 0;
    void startUpdater() override {}
    void checkForUpdates() override {}
    bool hasPendingInstall() const override { return pending; }
    void presentRestartPrompt() override { ++prompts; }
};

struct FakeReportWindow : SupportReportController {
    int* drafts;
    explicit FakeReportWindow(int* counter) : drafts(counter) {}
    void show() override {}
    void saveDraft() override { ++*drafts; }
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
    QTimer::singleShot(0, [&delegate] { delegate.perform(QStringLiteral("quit")); });
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    QCoreApplication::exec();
    qApp->removeEventFilter(&watch);
    return watch.seen;
}

TEST(Lifecycle, QuitWithAPendingInstallShowsTheRestartPromptAndKeepsRunning) {
    DelegateFixture fixture;
    FakeUpdates* updates = nullptr;
    fixture.delegate->updates.make = [&updates] {
        auto made = std::make_unique<FakeUpdates>();
        updates = made.get();
        made->pending = true;
        return made;
    };
    EXPECT_FALSE(quitEndsTheApplication(*fixture.delegate));
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->prompts, 1);
}

TEST(Lifecycle, QuitWithoutAPendingInstallEndsTheApplication) {
    DelegateFixture fixture;
    FakeUpdates* updates = nullptr;
    fixture.delegate->updates.make = [&updates] {
        auto made = std::make_unique<FakeUpdates>();
        updates = made.get();
        return made;
    };
    EXPECT_TRUE(quitEndsTheApplication(*fixture.delegate));
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->prompts, 0);
}

TEST(Lifecycle, TeardownTellsAnalyticsOnceAndKeepsAnOpenReportAsADraft) {
    DelegateFixture fixture;
    int drafts = 0;
    fixture.delegate->supportController.make = [&drafts] { return std::make_unique<FakeReportWindow>(&drafts); };
    fixture.delegate->supportController.get();
    fixture.delegate->shutdown();
    fixture.delegate->shutdown();
    EXPECT_EQ(drafts, 1);
    EXPECT_EQ(fixture.events().count(QStringLiteral("app:launch_end")), 1);
}

TEST(Lifecycle, TeardownWithoutAReportWindowMakesNone) {
    DelegateFixture fixture;
    int drafts = 0;
    fixture.delegate->supportController.make = [&drafts] { return std::make_unique<FakeReportWindow>(&drafts); };
    fixture.delegate->shutdown();
    EXPECT_FALSE(fixture.delegate->supportController.isMade());
    EXPECT_EQ(drafts, 0);
}

} // namespace
