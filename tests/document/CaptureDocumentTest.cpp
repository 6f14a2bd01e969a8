/*
 * Exercises the document that holds a captured image, its annotations, the crop and the undo
 * history. Small builders make valid annotations, and each test applies edits and then reads back
 * the state, the action names and the revision. An accepted edit returns true and becomes one
 * named history step; a refused one returns false and must change nothing, the redo branch
 * included. The later tests cover the limits on annotations, history steps and markup points, the
 * counter sequence, the single spotlight, and crops that move annotations into new coordinates.
 */
#include "document/CaptureDocument.h"

#include "TestSupport.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each call makes an arrow with a new id, so adding arrow() repeatedly never trips the duplicate
// check, and updateArrow(arrow()) meets an unknown id.
Arrow arrow(QPointF start = {50, 50}, QPointF end = {60, 60}) { return Arrow(start, end); }

CounterAnnotation counter(int number) {
    return CounterAnnotation(QUuid::createUuid(), {20, 20}, number, 48, ArrowColour::red);
}

TextAnnotation text() {
    return TextAnnotation(QUuid::createUuid(), {10, 10}, QStringLiteral("Note"), 32, ArrowColour::red);
}

// Builds a stroke with an exact number of points for the budget test. The remainders keep x within
// 0 to 299 and y within 0 to 6, so even 8192 points stay inside the 400 by 300 image, and
// neighbouring points differ.
MarkupAnnotation stroke(qsizetype points) {
    QList<QPointF> list;
    list.reserve(points);
    for (qsizetype i = 0; i < points; ++i)
        list.append(QPointF(double(i % 300), double(i % 7)));
    return MarkupAnnotation(MarkupAnnotation::Kind::freehand, list, ArrowColour::blue);
}

// The id is a parameter because the document treats a spotlight with the stored id as a
// replacement and one with another id as a second spotlight.
ShapeAnnotation spotlight(QUuid id, QPointF end = {100, 80}) {
    return ShapeAnnotation(id, ShapeAnnotation::Kind::spotlight, {10, 10}, end, ArrowColour::black, 3, false, 0.65, 12,
                           false);
}

ShapeAnnotation rectangle() {
    return ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::rectangle, {10, 10}, {60, 40},
                           ArrowColour::green, 4, false, 1, 0, false);
}

struct Recorder {
    QStringList labels;
    // The handler keeps a pointer to this recorder, so the recorder must stay in place for as long
    // as the document can still report edits. Edits made before attach() are not recorded.
    void attach(CaptureDocument& document) {
        document.onEdit = [this](const QString& label) { labels.append(label); };
    }
};

TEST(CaptureDocument, FreshDocument) {
    const CaptureDocument document(TestSupport::solidImage(400, 300));
    EXPECT_EQ(document.revision(), 0u);
    EXPECT_FALSE(document.canUndo());
    EXPECT_FALSE(document.canRedo());
    EXPECT_EQ(document.undoActionName(), QString());
    EXPECT_EQ(document.redoActionName(), QString());
    EXPECT_FALSE(document.isCropped());
    EXPECT_EQ(document.nextCounterNumber(), 1);
    EXPECT_EQ(document.pixelSize(), QSizeF(400, 300));
    EXPECT_EQ(document.analyticsSource, QStringLiteral("unknown"));
    EXPECT_EQ(document.cropBounds(), QRectF(0, 0, 400, 300));
    EXPECT_NE(document.id(), CaptureDocument(TestSupport::solidImage(400, 300)).id());
}

// Zero, negative, infinite and NaN scales fall back to 1 at construction, so readers of
// sourceScale() get a finite positive number in these cases.
TEST(CaptureDocument, InvalidScalesBecomeOne) {
    for (const double scale :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(CaptureDocument(TestSupport::solidImage(4, 4), scale).sourceScale(), 1);
    }
    EXPECT_EQ(CaptureDocument(TestSupport::solidImage(4, 4)).sourceScale(), 1);
    EXPECT_EQ(CaptureDocument(TestSupport::solidImage(4, 4), 2).sourceScale(), 2);
}

TEST(CaptureDocument, AppliedEditIsOneNamedStep) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    Recorder recorder;
    recorder.attach(document);
    ASSERT_TRUE(document.addArrow(arrow()));
    EXPECT_EQ(document.revision(), 1u);
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Add Arrow"));
    EXPECT_EQ(recorder.labels, QStringList{QStringLiteral("Add Arrow")});
    document.undo();
    // The revision counts changes and is no position in the history: the edit, its undo and its
    // redo give 1, 2 and 3. A state that has been restored therefore still carries a new revision.
    EXPECT_EQ(document.revision(), 2u);
    EXPECT_EQ(document.redoActionName(), QStringLiteral("Add Arrow"));
    EXPECT_TRUE(document.annotations().isEmpty());
    document.redo();
    EXPECT_EQ(document.revision(), 3u);
    EXPECT_EQ(document.arrows().size(), 1);
    EXPECT_EQ(recorder.labels, (QStringList{"Add Arrow", "Undo", "Redo"}));
}

TEST(CaptureDocument, DuplicateIdsAreRefusedAcrossKinds) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    const Arrow first = arrow();
    ASSERT_TRUE(document.addArrow(first));
    EXPECT_FALSE(document.addArrow(first));
    // The text is valid apart from its id, so the refusal can only come from the clash with the
    // arrow. Ids are unique across the whole document, not per kind.
    TextAnnotation sameId = text();
    sameId.id = first.id;
    EXPECT_FALSE(document.addText(sameId));
    EXPECT_EQ(document.revision(), 1u);
}

TEST(CaptureDocument, RefusalsLeaveNoTrace) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    Recorder recorder;
    const Arrow stored = arrow();
    ASSERT_TRUE(document.addArrow(stored));
    ASSERT_TRUE(document.addArrow(arrow({1, 1}, {40, 40})));
    // Undoing the second arrow leaves a redo step, which any refused edit below could wrongly
    // clear. The recorder is attached only afterwards, so its list has to stay empty.
    document.undo();
    recorder.attach(document);
    const quint64 revision = document.revision();
    const auto history = document.history().size();

    TextAnnotation asText = text();
    asText.id = stored.id;
    Arrow invalid = stored;
    invalid.width = 0.5;
    // The calls run in order against the same document. Each is refused for its own reason, and
    // the state is compared once after all of them, so one call that leaves a trace is enough to
    // fail the test.
    const bool refused[] = {
        document.updateArrow(stored),                 // identical value
        document.updateArrow(invalid),                // invalid
        document.updateArrow(arrow()),                // unknown id
        document.updateText(asText),                  // id of an arrow
        document.deleteText(stored.id),               // not a text
        document.addArrow(Arrow({10, 10}, {11, 11})), // too short
        document.crop(QRectF(0, 0, 400, 300)),        // whole image
        document.resetCrop(),                         // not cropped
        document.setNextCounterNumber(1),             // present value
    };
    for (const bool result : refused)
        EXPECT_FALSE(result);
    EXPECT_EQ(document.revision(), revision);
    EXPECT_EQ(document.history().size(), history);
    EXPECT_TRUE(document.canRedo()) << "a refused edit must not clear the redo branch";
    EXPECT_TRUE(recorder.labels.isEmpty());
    EXPECT_TRUE(document.arrows().first() == stored);
}

TEST(CaptureDocument, UpdateKeepsStackingPositionAndUsesTheLabel) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    const Arrow first = arrow();
    ASSERT_TRUE(document.addArrow(first));
    ASSERT_TRUE(document.addText(text()));
    // The arrow lies below the text. An update that removed and appended it would bring it to the
    // top, which the check on the first annotation would catch.
    ASSERT_TRUE(document.updateArrow(first.moved(5, 0), QStringLiteral("Move Arrow")));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Move Arrow"));
    ASSERT_EQ(document.annotations().size(), 2);
    EXPECT_EQ(document.annotations().first().id(), first.id);
    EXPECT_EQ(document.arrows().first().start, QPointF(55, 50));
}

TEST(CaptureDocument, UndoOfADeleteRestoresTheOrder) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    const Arrow a = arrow(), b = arrow({100, 100}, {150, 120}), c = arrow({200, 10}, {220, 90});
    ASSERT_TRUE(document.addArrow(a) && document.addArrow(b) && document.addArrow(c));
    // The middle arrow is deleted on purpose: if undo merely appended it again, it would come back
    // last instead of between its neighbours.
    ASSERT_TRUE(document.deleteArrow(b.id));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Delete Arrow"));
    document.undo();
    const QList<Arrow> arrows = document.arrows();
    ASSERT_EQ(arrows.size(), 3);
    EXPECT_EQ(arrows[0].id, a.id);
    EXPECT_EQ(arrows[1].id, b.id);
    EXPECT_EQ(arrows[2].id, c.id);
}

// Of 31 edits the oldest step is dropped, so 30 undos leave the first arrow in place with nothing
// more to undo. All 30 steps then wait in future(), and one new edit discards them.
TEST(CaptureDocument, HistoryKeepsThirtySteps) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(document.addArrow(arrow({double(i), 0}, {double(i), 50})));
    EXPECT_EQ(document.history().size(), 30);
    for (int i = 0; i < 30; ++i)
        document.undo();
    EXPECT_FALSE(document.canUndo());
    EXPECT_EQ(document.arrows().size(), 1) << "the first edit can no longer be undone";
    EXPECT_EQ(document.future().size(), 30);
    ASSERT_TRUE(document.addArrow(arrow()));
    EXPECT_FALSE(document.canRedo());
}

// One spotlight and 1999 arrows fill the document to 2000. Only edits that would raise the count
// are refused: updating an arrow or replacing the spotlight under its own id still works, and a
// deletion makes room for one more annotation.
TEST(CaptureDocument, AnnotationLimit) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    const ShapeAnnotation light = spotlight(QUuid::createUuid());
    ASSERT_TRUE(document.addShape(light));
    for (int i = 1; i < CaptureDocument::maxAnnotations; ++i)
        ASSERT_TRUE(document.addArrow(arrow()));
    ASSERT_EQ(document.annotations().size(), 2000);
    EXPECT_FALSE(document.addArrow(arrow()));
    EXPECT_FALSE(document.addCounter(counter(1)));
    const Arrow last = document.arrows().last();
    EXPECT_TRUE(document.updateArrow(last.moved(1, 1)));
    EXPECT_TRUE(document.addShape(spotlight(light.id, {120, 90})));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Replace Spotlight"));
    EXPECT_TRUE(document.deleteArrow(last.id));
    EXPECT_TRUE(document.addArrow(arrow()));
}

// Adding a counter sets the next number to one above its own, so 1 leads to 2 and 7 leads to 8.
// Renumbering or deleting a counter does not wind the sequence back.
TEST(CaptureDocument, CounterSequence) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    ASSERT_TRUE(document.addCounter(counter(1)));
    EXPECT_EQ(document.nextCounterNumber(), 2);
    ASSERT_TRUE(document.addCounter(counter(7)));
    EXPECT_EQ(document.nextCounterNumber(), 8);
    const CounterAnnotation seven = document.counters().last();
    CounterAnnotation edited = seven;
    edited.number = 3;
    ASSERT_TRUE(document.updateCounter(edited));
    ASSERT_TRUE(document.deleteCounter(seven.id));
    EXPECT_EQ(document.nextCounterNumber(), 8);

    ASSERT_TRUE(document.setNextCounterNumber(999));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Set Counter Sequence"));
    ASSERT_TRUE(document.addCounter(counter(999)));
    // The highest number is 999, so after it there is no next number until an undo or an explicit
    // setting brings one back.
    EXPECT_EQ(document.nextCounterNumber(), std::nullopt);
    document.undo();
    EXPECT_EQ(document.nextCounterNumber(), 999);
    // Redo uses up 999 again, so the calls that follow start from an exhausted sequence. 0 and
    // 1000 lie outside the range, while 5 restarts it.
    document.redo();
    EXPECT_FALSE(document.setNextCounterNumber(0));
    EXPECT_FALSE(document.setNextCounterNumber(1000));
    EXPECT_TRUE(document.setNextCounterNumber(5));
    EXPECT_EQ(document.nextCounterNumber(), 5);
}

// Adding a spotlight when one exists has three outcomes: another id is refused, the same id with
// equal values is a no-op, and the same id with new values replaces it in place as one undoable
// step. This is the exception to the rule that addShape() refuses a known id.
TEST(CaptureDocument, OneSpotlight) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(document.addShape(rectangle()));
    ASSERT_TRUE(document.addShape(spotlight(id)));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Add Spotlight"));
    ASSERT_TRUE(document.addShape(rectangle()));
    EXPECT_FALSE(document.addShape(spotlight(QUuid::createUuid())));
    EXPECT_FALSE(document.addShape(spotlight(id))) << "an unchanged replacement is a no-op";
    ASSERT_TRUE(document.addShape(spotlight(id, {150, 150})));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Replace Spotlight"));
    ASSERT_EQ(document.shapes().size(), 3);
    EXPECT_EQ(document.shapes()[1].id, id) << "the replacement keeps its stacking position";
    EXPECT_EQ(document.spotlight()->end, QPointF(150, 150));
    document.undo();
    EXPECT_EQ(document.spotlight()->end, QPointF(100, 80));
}

TEST(CaptureDocument, ShapeAndMarkupLabelsNameTheirKind) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    const ShapeAnnotation box = rectangle();
    ASSERT_TRUE(document.addShape(box));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Add Rectangle"));
    ShapeAnnotation asOval = box;
    // Only the kind changes while the id stays, so the update finds the stored shape and is
    // refused for the kind alone.
    asOval.kind = ShapeAnnotation::Kind::oval;
    EXPECT_FALSE(document.updateShape(asOval, QStringLiteral("Style Oval"))) << "the kind is fixed";
    ASSERT_TRUE(document.deleteShape(box.id));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Delete Rectangle"));
    const MarkupAnnotation line = stroke(3);
    ASSERT_TRUE(document.addMarkup(line));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Add Freehand"));
    ASSERT_TRUE(document.deleteMarkup(line.id));
    EXPECT_EQ(document.undoActionName(), QStringLiteral("Delete Freehand"));
}

TEST(CaptureDocument, MarkupPointBudget) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    // 122 strokes of 8192 points, one of 566: 999,990 points in all.
    for (int i = 0; i < 122; ++i)
        ASSERT_TRUE(document.addMarkup(stroke(8192)));
    const MarkupAnnotation last = stroke(566);
    ASSERT_TRUE(document.addMarkup(last));
    // The budget is 1,000,000 points over all strokes. 999,990 + 11 is one too many, while 10 more
    // fill it exactly.
    EXPECT_FALSE(document.addMarkup(stroke(11)));
    EXPECT_TRUE(document.addMarkup(stroke(10)));
    MarkupAnnotation grown = last;
    grown.points.append(QPointF(1, 1));
    // Updates count against the budget by their difference. With the budget full, growing from 566
    // to 567 points fails; dropping to 565 brings the total to 999,999 and passes.
    EXPECT_FALSE(document.updateMarkup(grown, QStringLiteral("Edit Freehand")));
    grown.points.removeLast();
    grown.points.removeLast();
    EXPECT_TRUE(document.updateMarkup(grown, QStringLiteral("Edit Freehand")));
}

TEST(CaptureDocument, CropMovesAnnotationsAndNests) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    ASSERT_TRUE(document.addArrow(arrow({50, 50}, {60, 60})));
    // Fractional edges round outwards so that no selected pixel is lost: left 10.4 becomes 10, top
    // 20.6 becomes 20, right 110.6 becomes 111 and bottom 70.7 becomes 71. Annotations shift by
    // the new origin, so (50, 50) becomes (40, 30).
    ASSERT_TRUE(document.crop(QRectF(10.4, 20.6, 100.2, 50.1)));
    EXPECT_EQ(document.cropBounds(), QRectF(10, 20, 101, 51));
    EXPECT_EQ(document.image().size(), QSize(101, 51));
    EXPECT_TRUE(document.isCropped());
    EXPECT_EQ(document.arrows().first().start, QPointF(40, 30));
    EXPECT_EQ(document.arrows().first().end, QPointF(50, 40));

    // A second crop is given in the coordinates of the cropped image, while cropBounds() stays in
    // those of the original: 10 + 5 = 15 and 20 + 5 = 25.
    ASSERT_TRUE(document.crop(QRectF(5, 5, 20, 20)));
    EXPECT_EQ(document.cropBounds(), QRectF(15, 25, 20, 20));
    ASSERT_TRUE(document.resetCrop());
    EXPECT_EQ(document.cropBounds(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(document.arrows().first().start, QPointF(50, 50));
    // Equal cache keys mean that the reset shows the original image itself and not a fresh copy of
    // its pixels.
    EXPECT_EQ(document.image().cacheKey(), document.originalImage().cacheKey());
    document.undo();
    EXPECT_EQ(document.cropBounds(), QRectF(15, 25, 20, 20));
    EXPECT_EQ(document.image().size(), QSize(20, 20));
}

TEST(CaptureDocument, CropCutsTheRightPixels) {
    QImage image = TestSupport::solidImage(40, 30);
    image.setPixelColor(12, 7, Qt::red);
    CaptureDocument document(image);
    // The marked pixel at (12, 7) lies 2 right and 2 below the crop origin (10, 5). Swapped axes
    // or an offset of one would read white.
    ASSERT_TRUE(document.crop(QRectF(10, 5, 10, 10)));
    EXPECT_EQ(document.image().pixelColor(2, 2), QColor(Qt::red));
}

// For a refused crop, bounds is the full image, because the document must remain as it was.
struct CropRow {
    const char* name;
    QRectF rect;
    bool accepted;
    QRectF bounds;
};

class CaptureDocumentCrop : public testing::TestWithParam<CropRow> {};

TEST_P(CaptureDocumentCrop, StandardisesClipsAndRefuses) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    EXPECT_EQ(document.crop(GetParam().rect), GetParam().accepted);
    EXPECT_EQ(document.cropBounds(), GetParam().bounds);
    EXPECT_EQ(document.revision(), GetParam().accepted ? 1u : 0u);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A negative width runs leftwards from x = 110 and becomes 10 to 110. A rectangle from (350, 250)
// to (450, 350) is clipped at (400, 300), which leaves 50 by 50. A crop that is one pixel wide,
// covers nothing, covers everything or has a NaN edge is refused.
INSTANTIATE_TEST_SUITE_P(Table, CaptureDocumentCrop,
                         testing::Values(CropRow{"negative_width", {110, 20, -100, 50}, true, {10, 20, 100, 50}},
                                         CropRow{"past_the_edge", {350, 250, 100, 100}, true, {350, 250, 50, 50}},
                                         CropRow{"wholly_outside", {500, 500, 50, 50}, false, {0, 0, 400, 300}},
                                         CropRow{"one_pixel_wide", {10, 10, 1, 100}, false, {0, 0, 400, 300}},
                                         CropRow{"empty", {0, 0, 0, 0}, false, {0, 0, 400, 300}},
                                         CropRow{"whole_image", {0, 0, 400, 300}, false, {0, 0, 400, 300}},
                                         CropRow{"not_finite", {nan, 0, 10, 10}, false, {0, 0, 400, 300}}),
                         TestSupport::RowName());

TEST(CaptureDocument, UndoOfAResetRestoresTheCrop) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    ASSERT_TRUE(document.crop(QRectF(10, 10, 50, 50)));
    ASSERT_TRUE(document.resetCrop());
    // Both the bounds and the image have to return, since a reset changes the two together.
    document.undo();
    EXPECT_EQ(document.cropBounds(), QRectF(10, 10, 50, 50));
    EXPECT_EQ(document.image().size(), QSize(50, 50));
}

TEST(CaptureDocument, SnapshotIsUnchangedByLaterEdits) {
    CaptureDocument document(TestSupport::solidImage(400, 300));
    ASSERT_TRUE(document.addArrow(arrow()));
    // The snapshot keeps the annotations and image of this moment, so a renderer holding it is not
    // affected by the arrow and the crop that follow.
    const RenderSnapshot snapshot = document.renderSnapshot();
    ASSERT_TRUE(document.addArrow(arrow({1, 1}, {90, 90})));
    ASSERT_TRUE(document.crop(QRectF(0, 0, 100, 100)));
    EXPECT_EQ(snapshot.annotations().size(), 1);
    EXPECT_EQ(snapshot.image().size(), QSize(400, 300));
}

} // namespace
