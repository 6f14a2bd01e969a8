/*
 * Checks how the target window is picked from a front-to-back list: the first entry of the wanted
 * process that is fit to capture and, when a set of IDs is given, is named in it. The rows run
 * against one shared list, so an expected ID depends on that list's order and on which entries are
 * unfit. A last case covers the opacity a candidate has when none is given.
 */
#include "capture/WindowCandidate.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Front to back: another process, the target's windows on layer 25, fully
// transparent and 1 × 100, then an ordinary one, then one behind it whose
// bounds have a negative extent.
const QList<WindowCandidate> candidates{
    {1, 1, 0, {0, 0, 400, 300}, 1}, {2, 2, 25, {0, 0, 400, 300}, 1}, {3, 2, 0, {0, 0, 400, 300}, 0},
    {4, 2, 0, {0, 0, 1, 100}, 1},   {5, 2, 0, {0, 0, 400, 300}, 1},  {6, 2, 0, {10, 10, -400, -300}, 1},
};

struct FrontmostRow {
    std::string name;
    qint32 pid;
    std::optional<QSet<quint32>> allowedIDs;
    std::optional<quint32> expected;
};

class FrontmostTest : public testing::TestWithParam<FrontmostRow> {};

TEST_P(FrontmostTest, ChoosesTheFirstQualifyingWindow) {
    const FrontmostRow& row = GetParam();
    const std::optional<WindowCandidate> chosen = WindowCandidate::frontmost(candidates, row.pid, row.allowedIDs);
    ASSERT_EQ(chosen.has_value(), row.expected.has_value());
    if (chosen) EXPECT_EQ(chosen->id, *row.expected);
}

// For process 2 the list offers 2, 3, 4, 5 and 6; the first three fail on layer, alpha and width,
// so 5 wins. Naming only 6 makes it win in spite of its negative extent. An empty set allows
// nothing, whereas nullopt means no restriction.
INSTANTIATE_TEST_SUITE_P(Candidates, FrontmostTest,
                         testing::Values(FrontmostRow{"ordinaryWindowAfterUnfitOnes", 2, std::nullopt, 5},
                                         FrontmostRow{"otherProcessFrontmost", 1, std::nullopt, 1},
                                         FrontmostRow{"unknownProcessGetsNothing", 99, std::nullopt, std::nullopt},
                                         FrontmostRow{"allowedIDsNamingOnlyUnfitWindowsGiveNothing", 2,
                                                      QSet<quint32>{1, 2, 3, 4}, std::nullopt},
                                         FrontmostRow{"emptyAllowedIDsGiveNothing", 2, QSet<quint32>{}, std::nullopt},
                                         FrontmostRow{"allowedIDsSkipTheFrontOne", 2, QSet<quint32>{6}, 6}),
                         TestSupport::RowName());

TEST(WindowCandidate, WithoutAnAlphaIsOpaque) {
    const WindowCandidate candidate{7, 3, 0, {0, 0, 2, 2}};
    EXPECT_EQ(candidate.alpha, 1.0);
    EXPECT_EQ(WindowCandidate::frontmost({candidate}, 3, std::nullopt)->id, 7u);
}

} // namespace
