/*
 * Runs the analytics checks as a whole, then applies their taxonomy rule directly to single
 * events. The number of checks is read as the growth of the shared SelfTests::checks, because that
 * counter runs on across tests in the same process.
 */
#include "selftest/AnalyticsChecks.h"
#include "TestSupport.h"
#include "platform/AppPaths.h"
#include "selftest/SelfTests.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QStringList scratchSuites() {
    return QDir(AppPaths::configLocation())
        .entryList({QStringLiteral("local.vantrel.analytics.tests.*")}, QDir::Files | QDir::Hidden);
}

TEST(AnalyticsChecks, PassWithTheirChecksAndLeaveNoSuiteBehind) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkAnalytics(SelfTests::baseTestImage());
    // 20 contract checks and one per event of the taxonomy.
    EXPECT_EQ(SelfTests::checks - before, 20 + 43);
    EXPECT_EQ(scratchSuites(), QStringList());
}

TEST(AnalyticsChecks, EveryEventFollowsTheTaxonomy) {
    for (const AnalyticsEvent event : AnalyticsEvent::allCases())
        EXPECT_TRUE(SelfTests::eventFollowsTaxonomy(event, SelfTests::analyticsActionWords()))
            << event.rawValue().toStdString();
}

TEST(AnalyticsChecks, TheTaxonomyNeedsOneOfTheGivenActionWords) {
    // "app:launch_start" ends in "start": without it among the words it fails.
    QSet<QString> words = SelfTests::analyticsActionWords();
    // Changes only this test's copy of the set. captureEnd must still pass with it, which shows
    // that the missing word alone makes launch fail.
    words.remove(QStringLiteral("start"));
    EXPECT_FALSE(SelfTests::eventFollowsTaxonomy(AnalyticsEvent::launch, words));
    EXPECT_TRUE(SelfTests::eventFollowsTaxonomy(AnalyticsEvent::captureEnd, words));
}

} // namespace
