/*
 * Runs the zoom and copy recovery checks of SelfTests under GoogleTest, and pins how many checks
 * each makes and where they stand in the application plan. The checks and the plan get their
 * delegates from one factory, which sets up an empty desktop and registers nothing globally.
 */
#include "AwaitTask.h"
#include "DelegateFixture.h"

#include "app/checks/ApplicationChecks.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<AppDelegate> emptyDesktopDelegate(std::shared_ptr<DefaultsStore> defaults) {
    // Static because the delegate returned keeps a pointer into the harness after this call ends.
    static AnalyticsHarness harness;
    return std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                                               .defaults = std::move(defaults),
                                                               .registerGlobally = false,
                                                               .analytics = &harness.analytics});
}

TEST(ZoomChecks, PassWithTheirSeventeenChecks) {
    // The counter runs on across tests, so only the difference belongs to this run.
    const qint64 before = SelfTests::checks;
    SelfTests::checkZoom(SelfTests::baseTestImage(), emptyDesktopDelegate);
    EXPECT_EQ(SelfTests::checks - before, 17);
}

TEST(ZoomChecks, RunThirdBeforeTheArrowChecks) {
    QStringList names;
    for (const SelfTests::Group& group : SelfTests::applicationPlan(emptyDesktopDelegate).groups)
        names.append(group.name);
    const qsizetype zoom = names.indexOf(QStringLiteral("checkZoom"));
    ASSERT_GE(zoom, 0);
    EXPECT_EQ(names.count(QStringLiteral("checkZoom")), 1);
    // Guards the two lookups before it: at 2 the names read are 0, 1 and 3, while at 1 the first
    // index would be -1.
    ASSERT_GE(zoom, 2);
    EXPECT_EQ(names.at(zoom - 2), QStringLiteral("checkCapturePipeline"));
    EXPECT_EQ(names.at(zoom - 1), QStringLiteral("checkSelfCapturePolicy"));
    EXPECT_EQ(names.at(zoom + 1), QStringLiteral("checkArrowsAndCropHistory"));
}

} // namespace

namespace {

TEST(CopyRecoveryChecks, PassWithTheirTwentyChecks) {
    const qint64 before = SelfTests::checks;
    TestSupport::awaitTask(SelfTests::runCopyRecoveryChecks(emptyDesktopDelegate));
    EXPECT_EQ(SelfTests::checks - before, 20);
}

TEST(CopyRecoveryChecks, TheApplicationPlanAddsTheCopyRecoveryDeliveryAndSmartCaptureSuites) {
    EXPECT_EQ(SelfTests::applicationPlan(emptyDesktopDelegate).suites.size(),
              SelfTests::standardPlan().suites.size() + 3);
}

} // namespace
