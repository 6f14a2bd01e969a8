#include "selftest/AreaSelectionChecks.h"
#include "selftest/SelfTests.h"

#include <gtest/gtest.h>

namespace {

TEST(AreaSelectionChecks, PassAndCountSixtySixChecks) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkAreaSelection();
    EXPECT_EQ(SelfTests::checks - before, 66);
}

TEST(AreaSelectionChecks, StandardPlanRunsThemAsAGroup) {
    const SelfTests::Plan plan = SelfTests::standardPlan();
    ASSERT_GE(plan.groups.size(), 2u);
    const qint64 before = SelfTests::checks;
    plan.groups[1](SelfTests::baseTestImage());
    EXPECT_EQ(SelfTests::checks - before, 66);
}

} // namespace
