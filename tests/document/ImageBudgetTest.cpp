/*
 * Checks that ImageBudget::validate() returns quietly for sizes within the pixel budget and throws
 * a LabError with one fixed message for the others.
 */
#include "document/ImageBudget.h"
#include "document/LabError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct BudgetRow {
    const char* name;
    qint64 width, height;
    bool passes;
};

class ImageBudgetValidate : public testing::TestWithParam<BudgetRow> {};

TEST_P(ImageBudgetValidate, AllowsUpToThirtyTwoMillionPixels) {
    const BudgetRow& row = GetParam();
    if (row.passes) {
        EXPECT_NO_THROW(ImageBudget::validate(row.width, row.height));
        return;
    }
    try {
        ImageBudget::validate(row.width, row.height);
        // FAIL() returns from the test instead of throwing, so the handler below does not swallow
        // it.
        FAIL() << "expected the budget to refuse " << row.width << " x " << row.height;
    } catch (const LabError& error) {
        EXPECT_EQ(
            error.message(),
            QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels."));
    }
}

// 8000 * 4000 is exactly 32,000,000 and passes. The sides must be checked before their product: -5
// * -5 is 25, and the low 64 bits of 2^40 * 2^40 are 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageBudgetValidate,
    testing::Values(BudgetRow{"w8000_h4000", 8000, 4000, true}, BudgetRow{"one_row_at_the_limit", 32'000'000, 1, true},
                    BudgetRow{"one_pixel", 1, 1, true}, BudgetRow{"w8000_h4001", 8000, 4001, false},
                    BudgetRow{"zero_width", 0, 10, false}, BudgetRow{"zero_height", 10, 0, false},
                    BudgetRow{"negative", -5, -5, false}, BudgetRow{"one_row_past_the_limit", 32'000'001, 1, false},
                    // Would overflow a 64-bit product.
                    BudgetRow{"overflowing", qint64(1) << 40, qint64(1) << 40, false}),
    TestSupport::RowName());

} // namespace
