#include "selftest/CanvasChecks.h"
#include "selftest/ColourChecks.h"
#include "selftest/SelfTests.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct GroupCase {
    std::string name;
    std::function<void(const QImage&)> run;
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

} // namespace
