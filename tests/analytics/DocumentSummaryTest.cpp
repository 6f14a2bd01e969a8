#include "analytics/DocumentSummary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentSummary, CountsSizesAndFlagsInTheirFields) {
    DocumentFacts facts;
    facts.documentID = QUuid::fromString(QStringLiteral("{6f1c3c1e-5b7a-4d0e-9a4e-2f3b1c0d9e8f}"));
    facts.analyticsSource = QStringLiteral("file");
    facts.arrowCount = 2;
    facts.textCount = 1;
    facts.shapeCount = 3;
    facts.markupCount = 4;
    facts.counterCount = 5;
    facts.imageSize = QSize(300, 120);
    facts.scale = 2;
    facts.revision = quint64(1) << 40;
    facts.isCropped = true;
    const AnalyticsProperties summary = documentSummary(facts);
    EXPECT_EQ(summary.size(), 14);
    EXPECT_EQ(summary.value(AnalyticsField::synthetic), QVariant(false));
    EXPECT_EQ(summary.value(AnalyticsField::arrowCount).toInt(), 2);
    EXPECT_EQ(summary.value(AnalyticsField::textCount).toInt(), 1);
    EXPECT_EQ(summary.value(AnalyticsField::shapeCount).toInt(), 3);
    EXPECT_EQ(summary.value(AnalyticsField::markupCount).toInt(), 4);
    EXPECT_EQ(summary.value(AnalyticsField::counterCount).toInt(), 5);
    EXPECT_EQ(summary.value(AnalyticsField::annotationCount).toInt(), 15);
    EXPECT_EQ(summary.value(AnalyticsField::documentID).toString(),
              QStringLiteral("6F1C3C1E-5B7A-4D0E-9A4E-2F3B1C0D9E8F"));
    EXPECT_EQ(summary.value(AnalyticsField::width).toInt(), 300);
    EXPECT_EQ(summary.value(AnalyticsField::height).toInt(), 120);
    EXPECT_EQ(summary.value(AnalyticsField::scale).toDouble(), 2.0);
    EXPECT_EQ(summary.value(AnalyticsField::revision).toULongLong(), quint64(1) << 40);
    EXPECT_EQ(summary.value(AnalyticsField::isCropped), QVariant(true));
    EXPECT_EQ(summary.value(AnalyticsField::hasEdits), QVariant(true));
}

struct EditsRow {
    std::string name;
    QString source;
    int arrows;
    bool cropped;
    bool hasEdits;
    bool synthetic;
};

class DocumentSummaryEdits : public testing::TestWithParam<EditsRow> {};

TEST_P(DocumentSummaryEdits, HasEditsWhenCroppedOrAnnotated) {
    DocumentFacts facts;
    facts.analyticsSource = GetParam().source;
    facts.arrowCount = GetParam().arrows;
    facts.isCropped = GetParam().cropped;
    const AnalyticsProperties summary = documentSummary(facts);
    EXPECT_EQ(summary.value(AnalyticsField::hasEdits), QVariant(GetParam().hasEdits));
    EXPECT_EQ(summary.value(AnalyticsField::synthetic), QVariant(GetParam().synthetic));
}

INSTANTIATE_TEST_SUITE_P(Rows, DocumentSummaryEdits,
                         testing::Values(EditsRow{"Untouched", QStringLiteral("capture"), 0, false, false, false},
                                         EditsRow{"CroppedOnly", QStringLiteral("capture"), 0, true, true, false},
                                         EditsRow{"AnnotatedOnly", QStringLiteral("clipboard"), 1, false, true, false},
                                         EditsRow{"TestImage", QStringLiteral("fixture"), 0, false, false, true}),
                         TestSupport::RowName());

struct LabelRow {
    std::string name;
    QString label;
    QString verb;
    QString object;
};

class EditLabels : public testing::TestWithParam<LabelRow> {};

TEST_P(EditLabels, GiveVerbAndObject) {
    const EditDescription description = EditDescription::fromUndoLabel(GetParam().label);
    EXPECT_EQ(description.verb, GetParam().verb);
    EXPECT_EQ(description.object, GetParam().object);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditLabels,
    testing::Values(
        LabelRow{"AddArrow", QStringLiteral("Add Arrow"), QStringLiteral("add"), QStringLiteral("arrow")},
        LabelRow{"MoveText", QStringLiteral("Move Text"), QStringLiteral("move"), QStringLiteral("text")},
        LabelRow{"ResizeRectangle", QStringLiteral("Resize Rectangle"), QStringLiteral("resize"),
                 QStringLiteral("rectangle")},
        LabelRow{"ReplaceSpotlight", QStringLiteral("Replace Spotlight"), QStringLiteral("replace"),
                 QStringLiteral("spotlight")},
        LabelRow{"SetCounterSequence", QStringLiteral("Set Counter Sequence"), QStringLiteral("set"),
                 QStringLiteral("counter")},
        LabelRow{"Crop", QStringLiteral("Crop"), QStringLiteral("crop"), QStringLiteral("crop")},
        LabelRow{"ResetCrop", QStringLiteral("Reset Crop"), QStringLiteral("reset"), QStringLiteral("crop")},
        LabelRow{"Undo", QStringLiteral("Undo"), QStringLiteral("undo"), QStringLiteral("document")},
        LabelRow{"EditCounter", QStringLiteral("Edit Counter"), QStringLiteral("edit"), QStringLiteral("counter")},
        LabelRow{"UnknownVerb", QStringLiteral("Recolour Oval"), QStringLiteral("edit"), QStringLiteral("oval")},
        LabelRow{"ListOrderWins", QStringLiteral("Delete Line and Arrow"), QStringLiteral("delete"),
                 QStringLiteral("arrow")},
        LabelRow{"ExtraBlanks", QStringLiteral("  Add   Highlight "), QStringLiteral("add"),
                 QStringLiteral("highlight")},
        LabelRow{"Empty", QString(), QStringLiteral("edit"), QStringLiteral("document")}),
    TestSupport::RowName());

} // namespace
