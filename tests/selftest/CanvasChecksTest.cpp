/*
 * Runs nine groups of canvas checks through one parameterised test, each on a fresh call of
 * baseTestImage() and each held to an exact count. A separate test looks at the rotated JPEG
 * itself, to show that the orientation tag is what changes its size.
 */
#include "selftest/CanvasChecks.h"
#include "document/ImageBudget.h"
#include "selftest/ColourChecks.h"
#include "selftest/SelfTests.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct GroupCase {
    std::string name;
    std::function<void(const QImage&)> run;
    // The exact growth expected of SelfTests::checks, so adding or removing a check in a group
    // means changing its row below as well.
    qint64 checks;
};

class CanvasCheckGroups : public testing::TestWithParam<GroupCase> {};

TEST_P(CanvasCheckGroups, PassWithTheirCountOfChecks) {
    const qint64 before = SelfTests::checks;
    GetParam().run(SelfTests::baseTestImage());
    EXPECT_EQ(SelfTests::checks - before, GetParam().checks);
}

INSTANTIATE_TEST_SUITE_P(Groups, CanvasCheckGroups,
                         testing::Values(GroupCase{"ArrowsAndCropHistory", SelfTests::checkArrowsAndCropHistory, 32},
                                         GroupCase{"TextAnnotations", SelfTests::checkTextAnnotations, 46},
                                         GroupCase{"TextResizeAndCursors", SelfTests::checkTextResizeAndCursors, 18},
                                         GroupCase{"Markup", SelfTests::checkMarkup, 28},
                                         GroupCase{"Counters", SelfTests::checkCounters, 34},
                                         GroupCase{"ShapesAndSpotlight", SelfTests::checkShapesAndSpotlight, 42},
                                         GroupCase{"ShiftConstraints", SelfTests::checkShiftConstraints, 31},
                                         GroupCase{"ColourSampling", SelfTests::checkColourSampling, 23},
                                         GroupCase{"ColourHover", SelfTests::checkColourHover, 16}),
                         TestSupport::RowName());

// The import check's JPEG must show the orientation at work: its pixels are
// stored as they are and only its EXIF tag turns them upright.
TEST(ColourSamplingFixture, RotatedJpegIsTurnedOnlyByItsTag) {
    const QByteArray jpeg = SelfTests::rotatedJpeg(SelfTests::baseTestImage());
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader stored(&buffer);
    stored.setAutoTransform(false);
    // With the transform off the size is that of the stored pixels, 200 wide and 100 high; the
    // quarter turn swaps the two to 100 by 200 in the last expectation.
    EXPECT_EQ(stored.read().size(), QSize(200, 100));
    // The first reader has moved through the buffer, so it goes back to the start for the second
    // to find the header.
    buffer.seek(0);
    QImageReader shown(&buffer);
    shown.setAutoTransform(true);
    EXPECT_EQ(shown.transformation(), QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(ImageBudget::decodeImage(jpeg).size(), QSize(100, 200));
}

} // namespace
