#include "platform/DrawnWindows.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr quint32 window = 0x400001;
constexpr quint32 damage = 0x500001;

// One event of the watch's connection, in the order the server sent them,
// or the watch's work once those read so far are handled.
struct Step {
    enum Kind {
        // The window mapped or unmapped (its own event), a change of the windows too.
        map,
        unmap,
        // Another window changed.
        change,
        // A Damage report of the window with this sequence number.
        report,
        // The events read so far are handled: the damage is subtracted and
        // the marker, if one is due, goes out as this sequence number.
        settle,
        // Someone waits for the window's drawing.
        ask,
    };
    Kind kind;
    quint32 sequence = 0;
};

struct Row {
    const char* name;
    // Mapped when the watch began to follow it; made says only just created.
    bool mappedAtFollow;
    bool made;
    std::vector<Step> steps;
    bool drawn;
    // How many times its application was asked to draw again.
    int asked;
};

class DrawnWindowsJudge : public testing::TestWithParam<Row> {};

TEST_P(DrawnWindowsJudge, CountsOnlyTheApplicationsDrawing) {
    const Row& row = GetParam();
    DrawnWindows windows;
    windows.follow(window, damage, row.mappedAtFollow, row.made);
    windows.marked(1);
    int asked = 0;
    for (const Step& step : row.steps) {
        switch (step.kind) {
        case Step::map:
        case Step::unmap:
            windows.rearranged();
            windows.mapped(window, step.kind == Step::map);
            break;
        case Step::change:
            windows.rearranged();
            break;
        case Step::report:
            windows.damaged(window, step.sequence);
            break;
        case Step::settle:
            windows.damageToRearm();
            if (windows.needsMarker()) windows.marked(step.sequence);
            asked += int(windows.takeAsks().size());
            break;
        case Step::ask:
            windows.hasDrawn(window);
            break;
        }
    }
    EXPECT_EQ(windows.hasDrawn(window), row.drawn);
    EXPECT_EQ(asked, row.asked);
}

using S = Step;

INSTANTIATE_TEST_SUITE_P(
    Reports, DrawnWindowsJudge,
    testing::Values(
        Row{"mapped_before_the_watch", true, false, {}, true, 0},
        Row{"drawing_read_after_the_marker", false, false, {{S::map}, {S::settle, 10}, {S::report, 11}}, true, 0},
        // Read with its map: it may be what the map itself did.
        Row{"report_read_with_the_map", false, false, {{S::map}, {S::report, 5}, {S::settle, 10}}, false, 0},
        // Sent before the server reached the marker: as likely the map's.
        Row{"report_sent_before_the_marker",
            false,
            false,
            {{S::map}, {S::settle, 10}, {S::report, 9}, {S::settle, 12}},
            false,
            0},
        Row{"report_read_after_another_change",
            false,
            false,
            {{S::map}, {S::settle, 10}, {S::change}, {S::report, 11}, {S::settle, 12}},
            false,
            0},
        // Read before the change: nothing of the change is in it.
        Row{"report_read_before_another_change",
            false,
            false,
            {{S::map}, {S::settle, 10}, {S::report, 11}, {S::change}, {S::settle, 12}},
            true,
            0},
        Row{"drawing_once_the_doubt_passed",
            false,
            false,
            {{S::map}, {S::report, 5}, {S::settle, 10}, {S::report, 11}},
            true,
            0},
        // Waited for, a window in doubt is asked once until another doubtful report.
        Row{"waited_for_in_doubt",
            false,
            false,
            {{S::map}, {S::report, 5}, {S::settle, 10}, {S::ask}, {S::ask}, {S::settle, 12}, {S::ask}, {S::settle, 14}},
            false,
            1},
        Row{"waited_for_again_after_another_doubtful_report",
            false,
            false,
            {{S::map},
             {S::report, 5},
             {S::settle, 10},
             {S::ask},
             {S::settle, 12},
             {S::change},
             {S::report, 13},
             {S::settle, 14},
             {S::ask},
             {S::settle, 16}},
            false,
            2},
        Row{"waited_for_without_doubt", false, false, {{S::map}, {S::settle, 10}, {S::ask}, {S::settle, 12}}, false, 0},
        // Made and mapped before the watch could follow it: it may have drawn unseen.
        Row{"made_mapped_and_waited_for", true, true, {{S::ask}, {S::settle, 10}}, false, 1},
        Row{"unmapped_after_drawing",
            false,
            false,
            {{S::map}, {S::settle, 10}, {S::report, 11}, {S::unmap}, {S::settle, 12}},
            false,
            0},
        // Its damage held since its drawing swallows what it draws as it maps again.
        Row{"mapped_again_with_damage_held",
            false,
            false,
            {{S::map},
             {S::settle, 10},
             {S::report, 11},
             {S::unmap},
             {S::map},
             {S::settle, 12},
             {S::ask},
             {S::settle, 14}},
            false,
            1}),
    TestSupport::RowName());

// The damage of a window not drawn yet is subtracted once it reported, so
// that it reports again; that of a drawn window is left alone.
TEST(DrawnWindows, RearmsOnlyTheDamageOfWindowsNotDrawnThatReported) {
    DrawnWindows windows;
    windows.follow(window, damage, false, false);
    windows.follow(window + 1, damage + 1, false, false);
    windows.marked(1);
    windows.rearranged();
    windows.mapped(window, true);
    windows.mapped(window + 1, true);
    EXPECT_TRUE(windows.damageToRearm().isEmpty()) << "neither reported yet";
    windows.marked(10);
    windows.damaged(window, 11);
    windows.rearranged();
    windows.damaged(window + 1, 11);
    EXPECT_EQ(windows.damageToRearm(), QList<quint32>{damage + 1});
    EXPECT_TRUE(windows.damageToRearm().isEmpty()) << "subtracted once";
}

TEST(DrawnWindows, AWindowNotFollowedCountsAsDrawn) {
    DrawnWindows windows;
    EXPECT_TRUE(windows.hasDrawn(window));
    windows.follow(window, damage, false, false);
    EXPECT_TRUE(windows.follows(window));
    windows.forget(window);
    EXPECT_FALSE(windows.follows(window));
    EXPECT_TRUE(windows.hasDrawn(window));
}

} // namespace
