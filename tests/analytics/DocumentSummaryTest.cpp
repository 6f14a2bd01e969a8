/*
 * Checks what analytics derives from a document: a summary of its size, annotation counts and
 * flags, and the verb and object read from an undo label. The summary tests build a document, edit
 * it through its own methods and compare the resulting properties, while the label tests are a
 * table of text in and words out. The edits are asserted as they are made, since a refused one
 * would shift the counts and the revision.
 */
#include "analytics/DocumentSummary.h"

#include "document/CaptureDocument.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentSummary, CountsSizesAndFlagsInTheirFields) {
    CaptureDocument document(TestSupport::solidImage(400, 300), 2);
    document.analyticsSource = QStringLiteral("file");
    // The kinds get different numbers, 2 arrows, 1 text, 3 shapes, 4 markups and 5 counters, so
    // that two swapped fields cannot both match. Together they make 15.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(document.addArrow(Arrow({10, 10}, {50, 50})));
    ASSERT_TRUE(
        document.addText(TextAnnotation(QUuid::createUuid(), {5, 5}, QStringLiteral("Hi"), 32, ArrowColour::red)));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(document.addShape(ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::oval, {1, 1},
                                                      {30, 20}, ArrowColour::green, 3, false, 1, 0, false)));
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(document.addMarkup(
            MarkupAnnotation(MarkupAnnotation::Kind::freehand, {{1, 1}, {9, 9}}, ArrowColour::blue)));
    }
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(document.addCounter(CounterAnnotation(QUuid::createUuid(), {40, 40}, i, 48, ArrowColour::red)));
    }
    // A crop is an edit but not an annotation: 15 additions and this one give revision 16, while
    // the annotation count stays at 15.
    ASSERT_TRUE(document.crop(QRectF(0, 0, 300, 120)));
    const AnalyticsProperties summary = documentSummary(document);
    // The checks below cover all 14 fields, so an added field fails here until it gets a check of
    // its own.
    EXPECT_EQ(summary.size(), 14);
    EXPECT_EQ(summary.value(AnalyticsField::synthetic), QVariant(false));
    EXPECT_EQ(summary.value(AnalyticsField::arrowCount).toInt(), 2);
    EXPECT_EQ(summary.value(AnalyticsField::textCount).toInt(), 1);
    EXPECT_EQ(summary.value(AnalyticsField::shapeCount).toInt(), 3);
    EXPECT_EQ(summary.value(AnalyticsField::markupCount).toInt(), 4);
    EXPECT_EQ(summary.value(AnalyticsField::counterCount).toInt(), 5);
    EXPECT_EQ(summary.value(AnalyticsField::annotationCount).toInt(), 15);
    EXPECT_EQ(summary.value(AnalyticsField::documentID).toString(),
              document.id().toString(QUuid::WithoutBraces).toUpper());
    // The size is that of the crop and not of the 400 by 300 image, and it is not divided by the
    // scale of 2.
    EXPECT_EQ(summary.value(AnalyticsField::width).toInt(), 300);
    EXPECT_EQ(summary.value(AnalyticsField::height).toInt(), 120);
    EXPECT_EQ(summary.value(AnalyticsField::scale).toDouble(), 2.0);
    EXPECT_EQ(summary.value(AnalyticsField::revision).toULongLong(), 16u);
    EXPECT_EQ(summary.value(AnalyticsField::isCropped), QVariant(true));
    EXPECT_EQ(summary.value(AnalyticsField::hasEdits), QVariant(true));
}

struct EditsRow {
    std::string name;
    QString source;
    bool annotated;
    bool cropped;
    bool hasEdits;
    bool synthetic;
};

class DocumentSummaryEdits : public testing::TestWithParam<EditsRow> {};

TEST_P(DocumentSummaryEdits, HasEditsWhenCroppedOrAnnotated) {
    CaptureDocument document(TestSupport::solidImage(100, 100));
    document.analyticsSource = GetParam().source;
    if (GetParam().annotated) ASSERT_TRUE(document.addArrow(Arrow({10, 10}, {50, 50})));
    if (GetParam().cropped) ASSERT_TRUE(document.crop(QRectF(0, 0, 50, 50)));
    const AnalyticsProperties summary = documentSummary(document);
    EXPECT_EQ(summary.value(AnalyticsField::hasEdits), QVariant(GetParam().hasEdits));
    EXPECT_EQ(summary.value(AnalyticsField::synthetic), QVariant(GetParam().synthetic));
}

// Either edit alone is enough for hasEdits. The fixture source makes a document synthetic without
// counting as an edit.
INSTANTIATE_TEST_SUITE_P(Rows, DocumentSummaryEdits,
                         testing::Values(EditsRow{"Untouched", QStringLiteral("capture"), false, false, false, false},
                                         EditsRow{"CroppedOnly", QStringLiteral("capture"), false, true, true, false},
                                         EditsRow{"AnnotatedOnly", QStringLiteral("clipboard"), true, false, true,
                                                  false},
                                         EditsRow{"TestImage", QStringLiteral("fixture"), false, false, false, true}),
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

// The verb is the label's first word in lower case if it is a known one, otherwise "edit", so
// "Recolour Oval" gives edit and oval. The object is a known word from the label, but not always
// the first: "Delete Line and Arrow" gives arrow, because the order of the known objects decides.
// Where the label names none, as in "Undo" or an empty label, the object is "document". Extra
// blanks have no effect.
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
