/*
 * Tests the value type that holds one of five annotation kinds in a variant and passes id, move
 * and draw on to the one it holds. Small builder functions make a sample of each kind, and a table
 * runs the same checks over all of them, comparing drawn images where painting matters. The last
 * tests cover equality between and within kinds, and the spotlight that paints nothing.
 */
#include "document/Annotation.h"

#include "AnnotationTestImages.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace AnnotationTestImages;

// Given to every sample, so two results of one builder are equal, and samples of different kinds
// can't be told apart by id.
const QUuid sharedId = QUuid::createUuid();

Arrow arrow() { return Arrow({10, 10}, {90, 60}, ArrowColour::red, 5, sharedId); }
TextAnnotation textBox() {
    return TextAnnotation(sharedId, {10, 10}, QStringLiteral("Note"), 20, ArrowColour::black, 80);
}
MarkupAnnotation highlight() {
    return MarkupAnnotation(MarkupAnnotation::Kind::highlight, {{10, 10}, {90, 40}}, ArrowColour::yellow, 5, sharedId);
}
CounterAnnotation counter() { return CounterAnnotation(sharedId, {50, 50}, 3, 40, ArrowColour::blue); }
// The kind and border can be varied because a spotlight paints nothing without its border, while
// the default oval does paint.
ShapeAnnotation shape(ShapeAnnotation::Kind kind = ShapeAnnotation::Kind::oval, bool hasBorder = false) {
    return ShapeAnnotation(sharedId, kind, {20, 20}, {80, 70}, ArrowColour::green, 3, false, 1, 12, hasBorder);
}

// The index is the position of the kind in the payload variant, so reordering the variant's types
// breaks the table.
struct KindRow {
    const char* name;
    Annotation annotation;
    size_t index;
};

class AnnotationKinds : public testing::TestWithParam<KindRow> {};

TEST_P(AnnotationKinds, CarryTheirPayloadsId) {
    const KindRow& row = GetParam();
    EXPECT_EQ(row.annotation.payload.index(), row.index);
    EXPECT_EQ(row.annotation.id(), sharedId);
}

TEST_P(AnnotationKinds, MovedByNothingIsEqual) {
    const Annotation& original = GetParam().annotation;
    const Annotation moved = original.moved(0, 0);
    EXPECT_TRUE(moved == original);
    EXPECT_EQ(moved.payload.index(), original.payload.index());
    EXPECT_EQ(moved.id(), original.id());
}

TEST_P(AnnotationKinds, MovedMovesThePayload) {
    const Annotation& original = GetParam().annotation;
    const Annotation moved = original.moved(7, -3);
    EXPECT_FALSE(moved == original);
    EXPECT_EQ(moved.payload.index(), original.payload.index());
    // Moving back by the opposite amounts restores exact equality, since small whole coordinates
    // such as 10 + 7 = 17 are added without rounding.
    EXPECT_TRUE(moved.moved(-7, 3) == original);
}

TEST_P(AnnotationKinds, DrawsWhatThePayloadDraws) {
    const Annotation& annotation = GetParam().annotation;
    const QImage throughUnion = drawn(canvas(100, 100), [&](QPainter& painter) { annotation.draw(painter); });
    const QImage direct = drawn(canvas(100, 100), [&](QPainter& painter) {
        // Calls the payload's own draw and so bypasses the wrapper, which gives an independent
        // image to compare with.
        std::visit([&painter](const auto& payload) { payload.draw(painter); }, annotation.payload);
    });
    // Without this, two blank images would agree and the next check would prove nothing.
    EXPECT_NE(throughUnion, canvas(100, 100));
    EXPECT_EQ(throughUnion, direct);
}

TEST_P(AnnotationKinds, NeverEqualToAnotherKind) {
    const KindRow& row = GetParam();
    for (const Annotation& other : {Annotation{arrow()}, Annotation{textBox()}, Annotation{highlight()},
                                    Annotation{counter()}, Annotation{shape()}}) {
        // Checks both directions: the sample of the row's own kind must be equal, and the other
        // four must not.
        EXPECT_EQ(other == row.annotation, other.payload.index() == row.index);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AnnotationKinds,
                         testing::Values(KindRow{"arrow", Annotation{arrow()}, 0},
                                         KindRow{"text", Annotation{textBox()}, 1},
                                         KindRow{"markup", Annotation{highlight()}, 2},
                                         KindRow{"counter", Annotation{counter()}, 3},
                                         KindRow{"shape", Annotation{shape()}, 4}),
                         TestSupport::RowName());

TEST(Annotation, SameIdInTwoKindsIsNotEqual) {
    const Annotation a{arrow()};
    const Annotation t{textBox()};
    EXPECT_EQ(a.id(), t.id());
    EXPECT_FALSE(a == t);
}

// Each unequal pair differs in a single field, which an equality that skipped that field would
// miss.
TEST(Annotation, EqualityLooksAtEveryField) {
    TextAnnotation taller = textBox();
    taller.minimumHeight = 80;
    EXPECT_FALSE(Annotation{taller} == Annotation{textBox()});
    EXPECT_FALSE(Annotation{shape(ShapeAnnotation::Kind::spotlight, true)} ==
                 Annotation{shape(ShapeAnnotation::Kind::spotlight, false)});
    EXPECT_TRUE(Annotation{shape()} == Annotation{shape()});
}

// Compared with an untouched canvas, so a single changed pixel fails.
TEST(Annotation, SpotlightWithoutBorderDrawsNothing) {
    EXPECT_EQ(
        drawn(canvas(100, 100),
              [&](QPainter& painter) { Annotation{shape(ShapeAnnotation::Kind::spotlight, false)}.draw(painter); }),
        canvas(100, 100));
}

} // namespace
