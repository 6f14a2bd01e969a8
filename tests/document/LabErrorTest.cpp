/*
 * Checks that a LabError hands back its sentence unchanged through both message() and what(), and
 * that textForm() wraps it as message("...") with special characters escaped.
 */
#include "document/LabError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(LabError, MessageIsTheUserVisibleSentence) {
    const LabError error(QStringLiteral("Crop size incorrect"));
    EXPECT_EQ(error.message(), QStringLiteral("Crop size incorrect"));
    EXPECT_STREQ(error.what(), "Crop size incorrect");
}

struct TextFormRow {
    const char* name;
    QString message;
    QString textForm;
};

class LabErrorTextForm : public testing::TestWithParam<TextFormRow> {};

TEST_P(LabErrorTextForm, QuotesAndEscapes) { EXPECT_EQ(LabError(GetParam().message).textForm(), GetParam().textForm); }

// Quotes and backslashes gain a backslash, so C:\path becomes C:\\path. Newline, tab and return
// use their short escapes, while the bell character takes the hexadecimal form. The umlaut, sharp
// s and tick stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, LabErrorTextForm,
    testing::Values(TextFormRow{"plain", "Crop size incorrect", R"(message("Crop size incorrect"))"},
                    TextFormRow{"quotes", R"(say "hi")", R"(message("say \"hi\""))"},
                    TextFormRow{"backslash", R"(C:\path)", R"(message("C:\\path"))"},
                    TextFormRow{"controls", "two\nlines\tand\r", R"(message("two\nlines\tand\r"))"},
                    TextFormRow{"bell", QString(QChar(0x07)), R"(message("\u{07}"))"},
                    TextFormRow{"unicode", QStringLiteral("Größe ✓"), QStringLiteral("message(\"Größe ✓\")")}),
    TestSupport::RowName());

} // namespace
