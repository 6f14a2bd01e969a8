/*
 * Tests the self-test machinery in process: how checks are counted and reported, the order in
 * which a plan runs, what the standard plan holds, and the base image with the document checks
 * made on it. The check counter is shared by the whole process and other tests raise it too, so
 * the tests note its value first and compare against that. Failures arrive as a LabError carrying
 * the message given to the check, and the first one ends the run.
 */
#include "selftest/SelfTests.h"
#include "selftest/BaseDocumentChecks.h"

#include "TestSupport.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(SelfTestsExpect, CountsBeforeTheConditionIsKnown) {
    const qint64 before = SelfTests::checks;
    qint64 seenDuringCondition = -1;
    SelfTests::expect(
        [&] {
            // Reading the counter inside the condition shows that it was raised before the
            // condition ran, not after it passed.
            seenDuringCondition = SelfTests::checks;
            return true;
        },
        QStringLiteral("never shown"));
    EXPECT_EQ(seenDuringCondition, before + 1);
    EXPECT_EQ(SelfTests::checks, before + 1);
}

// A failed check still counts: the counter rises by one although expect throws. The evaluation
// count shows that the condition isn't run a second time to build the failure.
TEST(SelfTestsExpect, FalseConditionThrowsItsMessageAndIsCounted) {
    const qint64 before = SelfTests::checks;
    int evaluations = 0;
    try {
        SelfTests::expect(
            [&] {
                ++evaluations;
                return false;
            },
            QStringLiteral("Crop size incorrect"));
        FAIL() << "expect did not throw";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Crop size incorrect"));
    }
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(SelfTests::checks, before + 1);
}

// Unlike expect, expectThrows counts after the fact: the body that throws raises the counter by
// one, and the body that returns normally leaves it there. The thrown type doesn't matter, as the
// standard exception here isn't a LabError.
TEST(SelfTestsExpectThrows, CountsOnlyWhenTheBodyThrows) {
    const qint64 before = SelfTests::checks;
    SelfTests::expectThrows(QStringLiteral("unused"), [] { throw std::runtime_error("any type"); });
    EXPECT_EQ(SelfTests::checks, before + 1);
    try {
        SelfTests::expectThrows(QStringLiteral("Oversized image accepted"), [] {});
        FAIL() << "expectThrows did not throw";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Oversized image accepted"));
    }
    EXPECT_EQ(SelfTests::checks, before + 1);
}

TEST(SelfTestsRun, RunsBaseChecksThenGroupsInOrderAndStopsAtTheFirstFailure) {
    std::vector<std::string> order;
    SelfTests::Plan plan;
    plan.baseChecks = [&](const QImage&) { order.push_back("base"); };
    plan.groups = {
        {QStringLiteral("first"), [&](const QImage&) { order.push_back("first"); }},
        {QStringLiteral("second"),
         [&](const QImage&) {
             order.push_back("second");
             SelfTests::expect([] { return false; }, QStringLiteral("Second group failed"));
         }},
        {QStringLiteral("third"), [&](const QImage&) { order.push_back("third"); }},
    };
    EXPECT_THROW(SelfTests::run(plan), LabError);
    // The third group is missing because the second one's failure leaves run as an exception.
    EXPECT_EQ(order, (std::vector<std::string>{"base", "first", "second"}));
}

// Copies of a QImage share one cache key until one of them is modified, so equal keys mean that
// the base checks and both groups were handed the same pixels, not an image built anew for each.
TEST(SelfTestsRun, EveryGroupGetsTheSameBaseImage) {
    std::vector<qint64> keys;
    SelfTests::Plan plan;
    plan.baseChecks = [&](const QImage& image) { keys.push_back(image.cacheKey()); };
    const auto keep = [&](const QImage& image) { keys.push_back(image.cacheKey()); };
    plan.groups = {{QStringLiteral("first"), keep}, {QStringLiteral("second"), keep}};
    testing::internal::CaptureStdout();
    SelfTests::run(plan);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(keys[1], keys[2]);
    // The line reports the process-wide total. These groups make no checks, so the number comes
    // from whatever ran earlier.
    EXPECT_EQ(printed, "Passed " + std::to_string(SelfTests::checks) + " correctness checks\n");
}

// The fixed order of every check group a build may have.
const QStringList groupOrder{
    QStringLiteral("checkCapturePipeline"),
    QStringLiteral("checkSelfCapturePolicy"),
    QStringLiteral("checkZoom"),
    QStringLiteral("checkArrowsAndCropHistory"),
    QStringLiteral("checkTextAnnotations"),
    QStringLiteral("checkTextResizeAndCursors"),
    QStringLiteral("checkMarkup"),
    QStringLiteral("checkCounters"),
    QStringLiteral("checkShapesAndSpotlight"),
    QStringLiteral("checkShiftConstraints"),
    QStringLiteral("checkColourSampling"),
    QStringLiteral("checkColourHover"),
    QStringLiteral("checkSupportReports"),
    QStringLiteral("checkAreaSelection"),
    QStringLiteral("checkNotchReceipt"),
    QStringLiteral("checkCopyBursts"),
    QStringLiteral("checkAnalytics"),
};

// Read from the plan, not by running it: the groups' own tests run them.
TEST(SelfTestsStandardPlan, HoldsItsGroupsOnceEachInTheFixedOrder) {
    QStringList names;
    for (const SelfTests::Group& group : SelfTests::standardPlan().groups) {
        EXPECT_TRUE(group.run) << group.name.toStdString();
        names.append(group.name);
    }
    // These five groups have to be in the plan; the other names in the fixed order may be absent,
    // and the loop below only checks the place of those found.
    EXPECT_TRUE(names.contains(QStringLiteral("checkCapturePipeline")));
    EXPECT_TRUE(names.contains(QStringLiteral("checkAreaSelection")));
    EXPECT_TRUE(names.contains(QStringLiteral("checkArrowsAndCropHistory")));
    EXPECT_TRUE(names.contains(QStringLiteral("checkShiftConstraints")));
    EXPECT_TRUE(names.contains(QStringLiteral("checkSupportReports")));
    qsizetype previous = -1;
    for (const QString& name : std::as_const(names)) {
        // An unknown name gives -1, which is never above the starting value of -1, and a repeated
        // name gives a position equal to an earlier one, so both fail. Keeping the maximum stops a
        // misplaced name from lowering the bar: for positions 0, 2, 1 the last is compared with 2
        // and fails, and 2 stays the mark for the next name.
        const qsizetype position = groupOrder.indexOf(name);
        EXPECT_GT(position, previous) << name.toStdString() << " is unknown, repeated or out of order";
        previous = std::max(previous, position);
    }
}

TEST(SelfTestsBaseImage, IsWhiteWithABlueSquareAtTheTopLeft) {
    const QImage image = SelfTests::baseTestImage();
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    struct Probe {
        int x, y;
        QColor colour;
    };
    const QColor blue(0, 0, 255), white(255, 255, 255);
    // The pixels at 24 and 25 pin the square's edges: it covers 0 to 24 both ways, 25 pixels a
    // side. The white bottom-left corner rules out an image flipped upside down.
    for (const Probe& probe : {Probe{0, 0, blue}, Probe{24, 24, blue}, Probe{25, 24, white}, Probe{24, 25, white},
                               Probe{199, 99, white}, Probe{0, 99, white}}) {
        SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
        EXPECT_EQ(TestSupport::pixel(image, probe.x, probe.y), probe.colour);
    }
}

TEST(BaseDocumentChecks, TwelveChecksPassOnTheBaseImage) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkBaseDocument(SelfTests::baseTestImage());
    EXPECT_EQ(SelfTests::checks, before + 12);
}

TEST(BaseDocumentChecks, AnImageWithoutTheBlueCornerFailsTheCropOriginCheck) {
    // Matches the base image in size and colour space, so that only the missing blue square can
    // make a check fail.
    QImage white(200, 100, QImage::Format_ARGB32_Premultiplied);
    white.setColorSpace(QColorSpace(QColorSpace::SRgb));
    white.fill(Qt::white);
    const qint64 before = SelfTests::checks;
    try {
        SelfTests::checkBaseDocument(white);
        FAIL() << "the base checks passed without the blue square";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Crop origin is inverted"));
    }
    // A failing expect is counted as well, so 6 stands for five checks passed and the sixth
    // failed.
    EXPECT_EQ(SelfTests::checks, before + 6);
}

} // namespace
