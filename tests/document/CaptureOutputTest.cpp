/*
 * Fixes the stored names, titles and meaning of the choices for where a capture goes and in which
 * file format. The raw values have to survive a round trip through fromRawValue(), whereas the
 * titles are display text and are not accepted there. The last test covers the defaults of the
 * delivery that combines these choices.
 */
#include "document/CaptureOutput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct OutputRow {
    CaptureOutput output;
    const char* name;
    const char* title;
    bool copies, saves;
};

class CaptureOutputTable : public testing::TestWithParam<OutputRow> {};

// Converting the raw value back must give the same case, so renaming one would leave values saved
// under the old name unreadable.
TEST_P(CaptureOutputTable, RawValueTitleAndDestinations) {
    const OutputRow& row = GetParam();
    EXPECT_EQ(row.output.rawValue(), QString::fromLatin1(row.name));
    EXPECT_EQ(row.output.title(), QString::fromLatin1(row.title));
    EXPECT_EQ(CaptureOutput::fromRawValue(QString::fromLatin1(row.name)), row.output);
    EXPECT_EQ(row.output.copiesToClipboard(), row.copies);
    EXPECT_EQ(row.output.savesToFolder(), row.saves);
}

// Copying and saving are independent flags: both sets the two, and editor sets neither.
INSTANTIATE_TEST_SUITE_P(Table, CaptureOutputTable,
                         testing::Values(OutputRow{CaptureOutput::clipboard, "clipboard", "Copy to clipboard", true,
                                                   false},
                                         OutputRow{CaptureOutput::folder, "folder", "Save to folder", false, true},
                                         OutputRow{CaptureOutput::both, "both", "Copy and save", true, true},
                                         OutputRow{CaptureOutput::editor, "editor", "Keep in Vantrel", false, false}),
                         TestSupport::RowName());

// The position in allCases() is part of what is tested, so a new case may not be put before the
// existing ones. Lookup is case-sensitive and yields no value for unknown or empty text.
TEST(CaptureOutput, CasesInOrderAndExactRawValues) {
    const auto& cases = CaptureOutput::allCases();
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[0], CaptureOutput::clipboard);
    EXPECT_EQ(cases[3], CaptureOutput::editor);
    for (const char* text : {"Both", "CLIPBOARD", "", "keep"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CaptureOutput::fromRawValue(QString::fromLatin1(text)).has_value());
    }
}

// JPEG is the case where raw value and extension differ: "jpeg" is the name, "jpg" goes on the
// file.
TEST(CaptureFileFormat, RawValuesTitlesAndExtensions) {
    const CaptureFileFormat png = CaptureFileFormat::png;
    const CaptureFileFormat jpeg = CaptureFileFormat::jpeg;
    EXPECT_EQ(png.rawValue(), QStringLiteral("png"));
    EXPECT_EQ(png.title(), QStringLiteral("PNG"));
    EXPECT_EQ(png.fileExtension(), QStringLiteral("png"));
    EXPECT_EQ(jpeg.rawValue(), QStringLiteral("jpeg"));
    EXPECT_EQ(jpeg.title(), QStringLiteral("JPEG"));
    EXPECT_EQ(jpeg.fileExtension(), QStringLiteral("jpg"));
    EXPECT_EQ(CaptureFileFormat::allCases()[0], CaptureFileFormat::png);
    EXPECT_EQ(CaptureFileFormat::allCases()[1], CaptureFileFormat::jpeg);
}

// Because of that difference, "jpg" does not convert back, even though it is the extension of a
// known format.
TEST(CaptureFileFormat, OnlyTheRawValuesConvertBack) {
    EXPECT_EQ(CaptureFileFormat::fromRawValue(u"jpeg"), CaptureFileFormat::jpeg);
    EXPECT_EQ(CaptureFileFormat::fromRawValue(u"png"), CaptureFileFormat::png);
    for (const char* text : {"jpg", "PNG", "Jpeg", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CaptureFileFormat::fromRawValue(QString::fromLatin1(text)).has_value());
    }
}

// A field not named is the delivery of the clipboard alone.
TEST(CaptureDelivery, AFieldNotNamedKeepsItsDefault) {
    // Designated initialisers need CaptureDelivery to stay an aggregate, so giving it a
    // constructor would break this line. Setting a folder does not turn on saving: the output is
    // still the clipboard, and folderIsDefault remains false.
    const CaptureDelivery delivery{.folder = QStringLiteral("/tmp/shots")};
    EXPECT_EQ(delivery.output, CaptureOutput::clipboard);
    EXPECT_FALSE(delivery.openEditor);
    EXPECT_EQ(delivery.folder, QStringLiteral("/tmp/shots"));
    EXPECT_EQ(delivery.format, CaptureFileFormat::png);
    EXPECT_FALSE(delivery.requestsPaste);
    EXPECT_FALSE(delivery.folderIsDefault);
}

} // namespace
