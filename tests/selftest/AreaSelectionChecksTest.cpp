/*
 * Runs the area selection checks and holds the shared counter's growth to exactly 66.
 */
#include "selftest/AreaSelectionChecks.h"
#include "selftest/SelfTests.h"

#include <gtest/gtest.h>

namespace {

TEST(AreaSelectionChecks, PassAndCountSixtySixChecks) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkAreaSelection();
    EXPECT_EQ(SelfTests::checks - before, 66);
}

} // namespace
