/*
 * Runs the notch receipt and copy burst checks, holding each group to its exact count by the
 * growth of the shared counter.
 */
#include "selftest/FeedbackChecks.h"
#include "selftest/SelfTests.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedbackChecks, NotchReceiptPassesWithThirteenChecks) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkNotchReceipt();
    EXPECT_EQ(SelfTests::checks - before, 13);
}

TEST(FeedbackChecks, CopyBurstsPassWithTwentyChecks) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkCopyBursts();
    EXPECT_EQ(SelfTests::checks - before, 20);
}

} // namespace
