/*
 * Tests the text annotation from its value rules through layout and resizing to the pixels it
 * paints. Most cases build an annotation with text(), adjust a field such as minimumHeight, and
 * compare isValid(), layout(), frame() or resized() with worked numbers. The drawing tests paint
 * onto a small image and measure the ink, in two cases against the layout's own ink bounds. The
 * expected heights belong to one font face, so the first test checks that this face is in use.
 */
#include "document/TextAnnotation.h"

#include "document/Geometry.h"
#include "document/SystemFont.h"

#include "AnnotationTestImages.h"
#include "TestSupport.h"

#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace AnnotationTestImages;

// NaN fails each ordered comparison, so a range check written as "too small or too large" would
// let it through. The rows that use it guard against that.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Makes a fresh id on every call, so tests that compare for equality copy one instance instead of
// calling this twice. The position comes last here but second in the constructor.
TextAnnotation text(QString body, double fontSize = 20, double width = 200, QPointF position = {100, 100}) {
    return TextAnnotation(QUuid::createUuid(), position, std::move(body), fontSize, ArrowColour::black, width);
}

// Pixels blended to lighter than mid grey do not count as ink. The box found with this can be
// slightly tight, which the tolerance of 1.5 pixels allows for.
bool isDark(const QColor& c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }

// Heights such as 37.25 for a line at 32 hold for this face only. QFontInfo reports the font that
// Qt really matched, so the second check also catches a machine where the face is missing and
// another one stands in.
TEST(SystemFont, TestsRunWithThePinnedFace) {
    EXPECT_EQ(SystemFont::family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(SystemFont::font(20)).family(), QStringLiteral("DejaVu Sans"));
    // Hinting can snap glyph metrics to whole pixels, and text would then no longer grow in exact
    // proportion to its font size.
    EXPECT_EQ(SystemFont::font(20).hintingPreference(), QFont::PreferNoHinting);
}

TEST(TextAnnotation, ConstructorDefaults) {
    const TextAnnotation t(QUuid::createUuid(), {1, 2}, QStringLiteral("Hi"), 24, ArrowColour::blue);
    // The width was left out above, so this is the constructor's default.
    EXPECT_EQ(t.width, 320);
    EXPECT_EQ(t.minimumHeight, 0);
}

// One set of fields and the expected verdict. The rows mostly vary a single field around a valid
// base, so a failing row points to one rule.
struct ValidityRow {
    const char* name;
    QString body;
    double fontSize, width, minimumHeight;
    QPointF position;
    bool valid;
};

class TextValidity : public testing::TestWithParam<ValidityRow> {};

TEST_P(TextValidity, FollowsSizesLengthAndFiniteness) {
    const ValidityRow& row = GetParam();
    TextAnnotation t = text(row.body, row.fontSize, row.width, row.position);
    // Set after construction, so isValid() has to judge the fields as they are now.
    t.minimumHeight = row.minimumHeight;
    EXPECT_EQ(t.isValid(), row.valid);
}

// Four bytes in UTF-8, but a surrogate pair in a QString, so one emoji adds 2 to the length.
const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// The limits are inclusive: font size 8 to 192, width 40 to 8000, minimum height 0 to 100000 and
// at most 4000 UTF-16 units. 1999 emoji and two letters give 2 * 1999 + 2 = 4000, while 2000 emoji
// and one letter give 4001. White space counts towards the length, but a body of nothing else is
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, TextValidity,
    testing::Values(ValidityRow{"plain", "Note", 20, 200, 0, {0, 0}, true},
                    ValidityRow{"length_4000", QString(4000, u'x'), 20, 200, 0, {0, 0}, true},
                    ValidityRow{"length_4001", QString(4001, u'x'), 20, 200, 0, {0, 0}, false},
                    ValidityRow{"emoji_count_two_to_4000", emoji.repeated(1999) + "ab", 20, 200, 0, {0, 0}, true},
                    ValidityRow{"emoji_count_two_to_4001", emoji.repeated(2000) + "a", 20, 200, 0, {0, 0}, false},
                    ValidityRow{"white_space_counts", "a" + QString(3999, u' '), 20, 200, 0, {0, 0}, true},
                    ValidityRow{"white_space_only", " \n\t\r\n ", 20, 200, 0, {0, 0}, false},
                    ValidityRow{"empty", "", 20, 200, 0, {0, 0}, false},
                    ValidityRow{"font_7_9", "Note", 7.9, 200, 0, {0, 0}, false},
                    ValidityRow{"font_8", "Note", 8, 200, 0, {0, 0}, true},
                    ValidityRow{"font_192", "Note", 192, 200, 0, {0, 0}, true},
                    ValidityRow{"font_192_5", "Note", 192.5, 200, 0, {0, 0}, false},
                    ValidityRow{"width_39", "Note", 20, 39, 0, {0, 0}, false},
                    ValidityRow{"width_40", "Note", 20, 40, 0, {0, 0}, true},
                    ValidityRow{"width_8000", "Note", 20, 8000, 0, {0, 0}, true},
                    ValidityRow{"width_8001", "Note", 20, 8001, 0, {0, 0}, false},
                    ValidityRow{"minimum_height_negative", "Note", 20, 200, -0.5, {0, 0}, false},
                    ValidityRow{"minimum_height_100000", "Note", 20, 200, 100000, {0, 0}, true},
                    ValidityRow{"minimum_height_above_100000", "Note", 20, 200, 100000.5, {0, 0}, false},
                    ValidityRow{"position_nan", "Note", 20, 200, 0, {nan, 0}, false},
                    ValidityRow{"font_nan", "Note", nan, 200, 0, {0, 0}, false},
                    ValidityRow{
                        "width_infinite", "Note", 20, std::numeric_limits<double>::infinity(), 0, {0, 0}, false},
                    ValidityRow{"minimum_height_nan", "Note", 20, 200, nan, {0, 0}, false}),
    TestSupport::RowName());

// height is the final layout height, with rounding and the minimum already applied.
struct HeightRow {
    const char* name;
    QString body;
    double fontSize, minimumHeight, height;
};

class TextLayoutHeight : public testing::TestWithParam<HeightRow> {};

// The largest of three heights wins: the text's, the font's floor and minimumHeight. An empty body
// is invalid but can still be laid out, and it gets the floor.
TEST_P(TextLayoutHeight, NeverBelowTheFontsRoomOrTheMinimum) {
    const HeightRow& row = GetParam();
    TextAnnotation t = text(row.body, row.fontSize, 320);
    t.minimumHeight = row.minimumHeight;
    const TextLayout layout = t.layout();
    EXPECT_EQ(layout.size, QSizeF(320, row.height));
}

// Text height is rounded up and 2 is added: two lines are 74.5, so 75 + 2 = 77, and three are
// 111.75, so 112 + 2 = 114. One line gives only 40, so the floor of 42 wins. The last row also
// needs \r\n to count as a single break and a lone \r as a break.
INSTANTIATE_TEST_SUITE_P(Table, TextLayoutHeight,
                         testing::Values(HeightRow{"empty_size_32", "", 32, 0, 42},
                                         HeightRow{"empty_size_8", "", 8, 0, 11},
                                         HeightRow{"one_line_with_minimum_100", "Hi", 32, 100, 100},
                                         // One line of DejaVu Sans at 32 is 37.25 high: 38 + 2.
                                         HeightRow{"one_line_size_32", "Hi", 32, 0, 42},
                                         HeightRow{"two_lines_size_32", "Hi\nthere", 32, 0, 77},
                                         HeightRow{"three_lines_size_32", "a\r\nb\rc", 32, 0, 114}),
                         TestSupport::RowName());

// Doubling the font size and the width together must double the layout and keep the number of
// lines. The size 10.5 is fractional on purpose of the check: rounded to 10 or 11, it would no
// longer be half of 21.
TEST(TextLayout, WrapsWithinTheWidthAndScalesLinearly) {
    const QString body = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const TextFrame small(body, 10.5, 120.0);
    const TextFrame large(body, 21, 240.0);
    EXPECT_GT(small.lineCount(), 1);
    EXPECT_EQ(small.lineCount(), large.lineCount());
    EXPECT_DOUBLE_EQ(large.height(), 2 * small.height());
    EXPECT_NEAR(large.inkBounds().width(), 2 * small.inkBounds().width(), 1e-9);
    EXPECT_LE(small.inkBounds().right(), 120);
    // Without a width there is nothing to wrap against, so the same text stays on one line.
    EXPECT_EQ(TextFrame(body, 10.5, std::nullopt).lineCount(), 1);
}

// An unusable size or width gives a frame with no lines, which can still be queried like any
// other.
TEST(TextLayout, BadSizesGiveAnEmptyFrame) {
    for (const double size : {nan, 0.0, -4.0, std::numeric_limits<double>::infinity()}) {
        const TextFrame frame(QStringLiteral("Note"), size, 200.0);
        EXPECT_EQ(frame.height(), 0);
        EXPECT_EQ(frame.lineCount(), 0);
    }
    EXPECT_EQ(TextFrame(QStringLiteral("Note"), 20, nan).lineCount(), 0);
}

TEST(TextAnnotation, FrameMovedAndHandles) {
    const TextAnnotation t = text(QStringLiteral("Hi"), 20, 200, {100, 100});
    // One line at 20 is 23.28 high: 24 + 2 = 26, the most.
    EXPECT_EQ(t.frame(), QRectF(100, 100, 200, 26));
    const TextAnnotation moved = t.moved(-10, 5);
    EXPECT_EQ(moved.position, QPointF(90, 105));
    EXPECT_EQ(moved.id, t.id);
    // The offsets are whole numbers, so the position returns exactly and full equality can be
    // asked for.
    EXPECT_TRUE(moved.moved(10, -5) == t);
    // The frame runs from (100, 100) to (300, 126). The top handle sits midway along its edge, at
    // 100 + 200 / 2 = 200.
    EXPECT_EQ(t.handlePoint(TextResizeHandle::bottomRight), QPointF(300, 126));
    EXPECT_EQ(t.handlePoint(TextResizeHandle::top), QPointF(200, 100));
    // A corner reacts in a square that reaches 6 to each side of its point, so 94 to 106. A side
    // reacts along its whole edge, which makes the right one 26 high.
    EXPECT_EQ(t.handleHitRect(TextResizeHandle::topLeft, 6), QRectF(94, 94, 12, 12));
    EXPECT_EQ(t.handleHitRect(TextResizeHandle::right, 6), QRectF(294, 100, 12, 26));
}

// Each changed copy keeps the id and differs in one field, so matching ids alone must not make two
// annotations equal.
TEST(TextAnnotation, EqualityComparesEveryField) {
    const TextAnnotation t = text(QStringLiteral("Hi"));
    TextAnnotation taller = t;
    taller.minimumHeight = 50;
    EXPECT_FALSE(taller == t);
    TextAnnotation retyped = t;
    retyped.text = QStringLiteral("Ho");
    EXPECT_FALSE(retyped == t);
    EXPECT_TRUE(TextAnnotation(t) == t);
}

// A side handle moves one edge and holds the opposite one. Left and right set the width, top and
// bottom set minimumHeight.
TEST(TextResize, EdgesChangeWidthOrMinimumHeight) {
    // Box (100, 100, 300, 26).
    const TextAnnotation t = text(QStringLiteral("Hi"), 20, 300);
    const QRectF before = t.frame();

    // The pointer at 900 is far past the right edge at 400, so the width stops at 40. With the
    // right edge held, the left one ends at 360.
    const TextAnnotation left = t.resized(TextResizeHandle::left, {900, 110});
    EXPECT_EQ(left.width, 40);
    EXPECT_EQ(left.frame().right(), before.right());
    EXPECT_EQ(left.fontSize, 20);

    // 10100 - 100 = 10000 is cut to the limit of 8000, while 350 - 100 = 250 is in range and used
    // as it is.
    EXPECT_EQ(t.resized(TextResizeHandle::right, {10100, 110}).width, 8000);
    EXPECT_EQ(t.resized(TextResizeHandle::right, {350, 110}).width, 250);
    EXPECT_EQ(t.resized(TextResizeHandle::right, {350, 110}).position, t.position);

    // The pointer is below the bottom edge at 126. The box cannot get lower than its text needs,
    // so it keeps its height and must not slide down with the pointer.
    const TextAnnotation topDown = t.resized(TextResizeHandle::top, {200, 600});
    EXPECT_EQ(topDown.frame(), before);

    // The top goes from 100 to 50, so the height becomes 76 and the position has to move up by 50
    // to hold the bottom at 126.
    const TextAnnotation topUp = t.resized(TextResizeHandle::top, {200, 50});
    EXPECT_EQ(topUp.frame().height(), before.height() + 50);
    EXPECT_EQ(topUp.frame().bottom(), before.bottom());

    // 160 - 100 = 60 is more than the 26 the text needs, so the minimum decides the frame's
    // height.
    const TextAnnotation bottom = t.resized(TextResizeHandle::bottom, {200, 160});
    EXPECT_EQ(bottom.minimumHeight, 60);
    EXPECT_EQ(bottom.frame(), QRectF(100, 100, 300, 60));
    EXPECT_TRUE(bottom.isValid());
}

// scale is the factor that should result. It equals diagonals unless the limits on font size or
// width hold it back.
struct CornerRow {
    const char* name;
    double fontSize, width;
    TextResizeHandle handle;
    double diagonals;
    double scale;
};

class TextCornerResize : public testing::TestWithParam<CornerRow> {};

// Drags a corner of a box at (100, 100) along its diagonal to the given
// multiple of the diagonal, measured from the opposite corner.
TEST_P(TextCornerResize, ScalesBoxAndTypeAboutTheOppositeCorner) {
    const CornerRow& row = GetParam();
    const TextAnnotation t = text(QStringLiteral("Scaled"), row.fontSize, row.width);
    const QRectF before = t.frame();
    const QPointF anchor = row.handle.anchor(before);
    // On the diagonal both axes ask for the same factor, so the expected scale does not depend on
    // how two different ones would be combined.
    const QPointF pointer = anchor + row.diagonals * (row.handle.point(before) - anchor);
    const TextAnnotation after = t.resized(row.handle, pointer);
    EXPECT_DOUBLE_EQ(after.fontSize, row.fontSize * row.scale);
    EXPECT_DOUBLE_EQ(after.width, row.width * row.scale);
    // The minimum was 0 before. It takes the scaled height of the whole box, so the box keeps its
    // proportions.
    EXPECT_DOUBLE_EQ(after.minimumHeight, before.height() * row.scale);
    EXPECT_TRUE(after.isValid());
    // Read from the new frame. For a top handle the anchor is at the bottom, so the new position
    // and height have to agree for it to stay put.
    const QPointF anchorAfter = row.handle.anchor(after.frame());
    EXPECT_DOUBLE_EQ(anchorAfter.x(), anchor.x());
    EXPECT_DOUBLE_EQ(anchorAfter.y(), anchor.y());
}

// The tighter limit decides. Growth from font 150 ends at 192 / 150 = 1.28. Font 20 can shrink to
// 8 / 20 = 0.4, although width 200 would allow 0.2; at font 40 and width 60 the width stops first,
// at 40 / 60. A pointer on the anchor (0) or beyond it (-1) ends at the limit and does not flip
// the box.
INSTANTIATE_TEST_SUITE_P(
    Table, TextCornerResize,
    testing::Values(CornerRow{"bottom_right_twice", 20, 200, TextResizeHandle::bottomRight, 2, 2},
                    CornerRow{"capped_by_the_largest_font", 150, 200, TextResizeHandle::bottomRight, 2, 1.28},
                    CornerRow{"top_left_one_and_a_half", 20, 200, TextResizeHandle::topLeft, 1.5, 1.5},
                    CornerRow{"top_right_half", 20, 200, TextResizeHandle::topRight, 0.5, 0.5},
                    CornerRow{"towards_the_anchor_stops_at_font_8", 20, 200, TextResizeHandle::bottomLeft, 0, 0.4},
                    CornerRow{"towards_the_anchor_stops_at_width_40", 40, 60, TextResizeHandle::bottomRight, -1,
                              40.0 / 60}),
    TestSupport::RowName());

// The box is 200 by 26, so the pointer lands on (500, 152).
TEST(TextResize, BottomRightTwiceKeepsThePosition) {
    const TextAnnotation t = text(QStringLiteral("Scaled"), 20, 200, {100, 100});
    const QRectF before = t.frame();
    const TextAnnotation after = t.resized(
        TextResizeHandle::bottomRight, QPointF(before.left() + 2 * before.width(), before.top() + 2 * before.height()));
    EXPECT_EQ(after.fontSize, 40);
    EXPECT_EQ(after.width, 400);
    EXPECT_EQ(after.minimumHeight, 2 * before.height());
    EXPECT_TRUE(samePoint(after.position, {100, 100}));
}

TEST(TextDraw, TopAlignedInTheBoxInTheColour) {
    TextAnnotation t = text(QStringLiteral("Hg Hg Hg Hg Hg"), 32, 150, {20, 30});
    t.colour = ArrowColour::blue;
    t.minimumHeight = 250;
    const QImage image = drawn(canvas(300, 300), [&](QPainter& painter) { t.draw(painter); });
    const QColor blue = ArrowColour(ArrowColour::blue).color();
    const QRect ink = matchingBounds(image, [](const QColor& c) { return c != QColor(Qt::white); });
    ASSERT_FALSE(ink.isNull());
    // A tolerance of 2 leaves out blended edge pixels, so the count needs solid strokes in the
    // colour itself.
    EXPECT_GT(matchingCount(image, [&](const QColor& c) { return TestSupport::near(c, blue, 2); }), 200);
    // Wrapped into lines within the width, starting at the top of the box.
    EXPECT_GE(ink.left(), 20);
    EXPECT_LE(ink.right(), 20 + 150);
    EXPECT_GE(ink.top(), 30);
    EXPECT_LE(ink.top(), 30 + 10);
    const TextLayout layout = t.layout();
    EXPECT_GT(layout.frame.lineCount(), 1);
    // QRect::bottom() is the last row inside, so 1 is added to get the edge that QRectF::bottom()
    // gives.
    EXPECT_NEAR(ink.bottom() + 1, 30 + layout.frame.inkBounds().bottom(), 1.5);
    // The box ends at 280, and ink at or below 180 would mean that the text is not aligned to the
    // top.
    EXPECT_LT(ink.bottom(), 30 + 250 - 100);
}

TEST(TextDraw, InkMatchesTheMeasuredGlyphBounds) {
    const TextAnnotation t = text(QStringLiteral("Measure"), 40, 280, {10, 10});
    const QImage image = drawn(canvas(300, 100), [&](QPainter& painter) { t.draw(painter); });
    // The ink bounds are relative to the text's own origin, so they are shifted by the
    // annotation's position.
    const QRectF measured = t.layout().frame.inkBounds().translated(10, 10);
    const QRect ink = matchingBounds(image, isDark);
    EXPECT_NEAR(ink.left(), measured.left(), 1.5);
    EXPECT_NEAR(ink.right() + 1, measured.right(), 1.5);
    EXPECT_NEAR(ink.top(), measured.top(), 1.5);
    EXPECT_NEAR(ink.bottom() + 1, measured.bottom(), 1.5);
}

// The scale and pen differ from a new painter's defaults, so resetting them instead of restoring
// them would fail too.
TEST(TextDraw, LeavesThePainterStateAsItWas) {
    QImage image = canvas(200, 100);
    QPainter painter(&image);
    painter.scale(2, 2);
    const QPen pen(QColor(1, 2, 3));
    painter.setPen(pen);
    text(QStringLiteral("Hi"), 20, 80, {5, 5}).draw(painter);
    EXPECT_EQ(painter.transform(), QTransform::fromScale(2, 2));
    EXPECT_EQ(painter.pen(), pen);
}

// Each bad value gets its own call on one image, and a mark from any of them makes it differ from
// an untouched canvas.
TEST(TextDraw, NonFiniteGeometryDrawsNothing) {
    EXPECT_EQ(drawn(canvas(100, 100),
                    [&](QPainter& painter) {
                        text(QStringLiteral("Hi"), 20, 80, {nan, 5}).draw(painter);
                        text(QStringLiteral("Hi"), nan, 80, {5, 5}).draw(painter);
                        text(QStringLiteral("Hi"), 20, nan, {5, 5}).draw(painter);
                    }),
              canvas(100, 100));
}

} // namespace
