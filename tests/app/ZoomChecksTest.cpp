#include "DelegateFixture.h"

#include "app/ZoomChecks.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<AppDelegate> emptyDesktopDelegate() {
    static AnalyticsHarness harness;
    return std::make_unique<AppDelegate>(
        AppDelegate::Services{std::make_unique<EmptyDesktop>(), harness.defaults, false, &harness.analytics});
}

TEST(ZoomChecks, PassWithTheirSeventeenChecks) {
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
    EXPECT_EQ(names.at(zoom - 1), QStringLiteral("checkCapturePipeline"));
    EXPECT_EQ(names.at(zoom + 1), QStringLiteral("checkArrowsAndCropHistory"));
}

} // namespace
