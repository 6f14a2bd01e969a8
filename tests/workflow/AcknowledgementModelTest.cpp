/*
 * Checks the texts and symbol names of each acknowledgement outcome against a table of burst
 * counts, then the curves and durations of the feedback motion. The table runs through one
 * parameterized test that compares the menu symbol, the receipt symbol and the label of every row.
 * The expected values are written out here rather than computed, so a change to the wording, a
 * threshold or a curve has to be made here too.
 */
#include "workflow/CaptureAcknowledgement.h"
#include "workflow/CaptureFeedbackMotion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct SymbolRow {
    std::string name;
    CaptureAcknowledgement outcome;
    long long count;
    QString menu;
    QString receipt;
    QString label;
};

class AcknowledgementSymbols : public testing::TestWithParam<SymbolRow> {};

TEST_P(AcknowledgementSymbols, NamesAndLabel) {
    // The flag picks the place: true asks for the menu's symbol, false for the receipt's.
    const SymbolRow& row = GetParam();
    EXPECT_EQ(row.outcome.symbolName(row.count, true), row.menu);
    EXPECT_EQ(row.outcome.symbolName(row.count, false), row.receipt);
    EXPECT_EQ(row.outcome.receiptLabel(row.count), row.label);
}

using A = CaptureAcknowledgement;
// Shows that a count far beyond the int range still lands in the overflow case.
constexpr long long largest = std::numeric_limits<long long>::max();

// The rows sit on both sides of each threshold for copies: -3, 0 and 1 give the plain checkmark, 2
// to 50 show the number, and 51 upwards shows the plus with "Copied 50+". The rows for captured
// and saved show that a count of 51 changes neither their symbols nor their labels.
INSTANTIATE_TEST_SUITE_P(
    Bursts, AcknowledgementSymbols,
    testing::Values(SymbolRow{"copied0", A::copied, 0, "checkmark.app", "checkmark.circle.fill", "Copied"},
                    SymbolRow{"copied1", A::copied, 1, "checkmark.app", "checkmark.circle.fill", "Copied"},
                    SymbolRow{"copied2", A::copied, 2, "2.square", "2.circle.fill", "Copied"},
                    SymbolRow{"copied10", A::copied, 10, "10.square", "10.circle.fill", "Copied"},
                    SymbolRow{"copied50", A::copied, 50, "50.square", "50.circle.fill", "Copied"},
                    SymbolRow{"copied51", A::copied, 51, "plus.square", "plus.circle.fill", "Copied 50+"},
                    SymbolRow{"copiedLargest", A::copied, largest, "plus.square", "plus.circle.fill", "Copied 50+"},
                    SymbolRow{"copiedNegative", A::copied, -3, "checkmark.app", "checkmark.circle.fill", "Copied"},
                    SymbolRow{"captured1", A::captured, 1, "camera.viewfinder", "camera.viewfinder", "Captured"},
                    SymbolRow{"captured51", A::captured, 51, "camera.viewfinder", "camera.viewfinder", "Captured"},
                    SymbolRow{"saved7", A::saved, 7, "checkmark.app", "checkmark.circle.fill", "Saved"},
                    SymbolRow{"saved51", A::saved, 51, "checkmark.app", "checkmark.circle.fill", "Saved"}),
    TestSupport::RowName());

TEST(CaptureAcknowledgement, BaseTextsPerCase) {
    EXPECT_EQ(A(A::copied).title(), "Copied");
    EXPECT_EQ(A(A::captured).title(), "Captured");
    EXPECT_EQ(A(A::saved).title(), "Saved");
    EXPECT_EQ(A(A::captured).menuSymbolName(), "camera.viewfinder");
    EXPECT_EQ(A(A::saved).receiptSymbolName(), "checkmark.circle.fill");
}

TEST(CaptureFeedbackMotion, CurvesFollowTheirBezierPoints) {
    // Values of the cubic Béziers (0.23, 1)-(0.32, 1) and (0.32, 0.72)-(0, 1),
    // solved independently.
    const auto& settle = CaptureFeedbackMotion::settleCurve();
    const auto& retract = CaptureFeedbackMotion::retractCurve();
    // The tolerance leaves room for a curve that is solved numerically. Both curves start fast:
    // after a tenth of the time this one has covered about 40 percent of the way, the retracting
    // one about 27.
    EXPECT_NEAR(settle.valueForProgress(0.1), 0.3981, 1e-3);
    EXPECT_NEAR(settle.valueForProgress(0.25), 0.7754, 1e-3);
    EXPECT_NEAR(settle.valueForProgress(0.5), 0.9660, 1e-3);
    EXPECT_NEAR(retract.valueForProgress(0.1), 0.2698, 1e-3);
    EXPECT_NEAR(retract.valueForProgress(0.5), 0.9548, 1e-3);
    EXPECT_DOUBLE_EQ(retract.valueForProgress(1), 1);
}

// The strict comparison depends on rounding: as doubles, 1.4 + 0.2 gives 1.5999999999999999, just
// under the double nearest 1.6. Changing either duration can move the limit that separates two
// bursts.
TEST(CaptureFeedbackMotion, BurstWindowIsJustBelowOnePointSix) {
    // The sum, not the literal: an interval of exactly 1.6 s starts a new burst.
    EXPECT_LT(CaptureFeedbackMotion::holdDuration + CaptureFeedbackMotion::retractDuration, 1.6);
}

} // namespace
