/*
 * Checks the errors that carry a category beside the sentence shown to the user. Category raw
 * values are converted in both directions, then each ready-made error is compared with its
 * expected category and exact wording. The last test builds an error directly and looks at its
 * text form. The sentences are compared in full, so a change of wording has to be made here as
 * well.
 */
#include "document/CategorizedOperationError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Category = CategorizedOperationError::Category;

struct CategoryRow {
    const char* name;
    Category category;
    const char* rawValue;
};

class CategoryRawValue : public testing::TestWithParam<CategoryRow> {};

// Both directions are checked, since a raw value that is written but not recognised again would
// lose the category.
TEST_P(CategoryRawValue, RoundTrips) {
    const CategoryRow& row = GetParam();
    EXPECT_EQ(row.category.rawValue(), QString::fromLatin1(row.rawValue));
    EXPECT_EQ(Category::fromRawValue(QString::fromLatin1(row.rawValue)), row.category);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CategoryRawValue,
    testing::Values(CategoryRow{"clipboard_changed", Category::clipboardChanged, "clipboard_changed"},
                    CategoryRow{"clipboard_write", Category::clipboardWrite, "clipboard_write"},
                    CategoryRow{"window_unavailable", Category::windowUnavailable, "window_unavailable"},
                    CategoryRow{"display_changed", Category::displayChanged, "display_changed"}),
    TestSupport::RowName());

// These plain tests stand beside the table and need no parameter. The raw value must match in case
// and with its underscore, so "display changed" with a space yields nothing, as does a word that
// names no category.
TEST(CategoryRawValue, OtherTextYieldsNothing) {
    for (const char* text : {"Clipboard_changed", "CLIPBOARD_WRITE", "", "display changed", "operation"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Category::fromRawValue(QString::fromLatin1(text)).has_value());
    }
}

// The row holds the error by value, so the text returned by what() stays alive while the test
// compares it.
struct MessageRow {
    const char* name;
    CategorizedOperationError error;
    const char* rawCategory;
    const char* message;
};

class CategorizedMessages : public testing::TestWithParam<MessageRow> {};

// The sentence is available twice, as a QString from message() and as a C string from what(), and
// the two must agree. EXPECT_STREQ compares the characters; EXPECT_EQ on the pointers would
// compare addresses.
TEST_P(CategorizedMessages, CarryTheirCategoryAndSentence) {
    const MessageRow& row = GetParam();
    EXPECT_EQ(row.error.category().rawValue(), QString::fromLatin1(row.rawCategory));
    EXPECT_EQ(row.error.message(), QString::fromUtf8(row.message));
    EXPECT_STREQ(row.error.what(), row.message);
}

// A category can cover several errors: a refused colour and a refused image are both
// clipboard_write but advise different next steps, so the category alone cannot stand in for the
// message.
INSTANTIATE_TEST_SUITE_P(
    Table, CategorizedMessages,
    testing::Values(
        MessageRow{"changed_while_sampling", CategorizedOperationError::clipboardChangedWhileSampling(),
                   "clipboard_changed",
                   "The clipboard changed while sampling. Your newer clipboard content was kept; click the pixel "
                   "again to copy its colour."},
        MessageRow{"colour_refused", CategorizedOperationError::colourRefused(), "clipboard_write",
                   "The clipboard refused the colour. Try sampling again."},
        MessageRow{"image_refused", CategorizedOperationError::imageRefused(), "clipboard_write",
                   "The image was captured, but the clipboard refused it. Open the editor and try Copy again."},
        MessageRow{"no_usable_application", CategorizedOperationError::noUsableApplication(), "window_unavailable",
                   "Bring the window you want to capture to the front, then use the active-window shortcut."},
        MessageRow{"no_usable_window", CategorizedOperationError::noUsableWindow(), "window_unavailable",
                   "The frontmost app has no capturable window. Bring a normal window to the front and try "
                   "again."}),
    TestSupport::RowName());

// The constructor accepts any sentence with any category and does not derive one from the other.
// The text form uses the case name clipboardChanged, not the raw value clipboard_changed, and puts
// the message in quotes.
TEST(CategorizedOperationError, AnyMessageKeepsItsCategory) {
    const CategorizedOperationError error(Category::clipboardChanged, QStringLiteral("anything at all"));
    EXPECT_EQ(error.category().rawValue(), QStringLiteral("clipboard_changed"));
    EXPECT_EQ(error.message(), QStringLiteral("anything at all"));
    EXPECT_EQ(error.textForm(),
              QStringLiteral(R"(CategorizedOperationError(category: clipboardChanged, message: "anything at all"))"));
}

} // namespace
