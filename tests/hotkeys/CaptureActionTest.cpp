/*
 * Checks the capture actions against one table of numbers, titles, base actions and outputs. The
 * table feeds both the test of each action and the check of allCases(), so its order matters as
 * well as its content. Further tests cover numbers that stand for no action, and the lists of
 * primary actions and variants.
 */
#include "hotkeys/CaptureAction.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using A = CaptureAction;
using O = CaptureOutput;

// fixedOutput is empty for a base action, which leaves the output open. base is the action itself
// in those rows.
struct ActionRow {
    const char* name;
    CaptureAction action;
    quint32 number;
    const char* title;
    CaptureAction base;
    std::optional<CaptureOutput> fixedOutput;
    bool paste;
    const char* subtitle;
};

class CaptureActionTable : public testing::TestWithParam<ActionRow> {};

TEST_P(CaptureActionTable, FollowsTheTable) {
    const ActionRow& row = GetParam();
    EXPECT_EQ(row.action.rawValue(), row.number);
    // fromRawValue() returns an optional, which equals a plain action only when it holds one, so
    // an unknown number fails here too.
    EXPECT_EQ(CaptureAction::fromRawValue(row.number), row.action);
    // The variant titles contain a dash outside ASCII, so the bytes have to be read as UTF-8.
    EXPECT_EQ(row.action.title(), QString::fromUtf8(row.title));
    EXPECT_EQ(row.action.baseAction(), row.base);
    EXPECT_EQ(row.action.fixedOutput(), row.fixedOutput);
    EXPECT_EQ(row.action.isPaste(), row.paste);
    EXPECT_EQ(row.action.subtitle(), QString::fromUtf8(row.subtitle));
}

// A variant's number is ten times its base's number plus 1 for copy, 2 for save, 3 for both or 4
// for paste: area is 2, so areaBoth is 23. Paste has the same clipboard output as copy, so the
// output alone cannot tell them apart and isPaste() is needed.
const ActionRow actionRows[] = {
    {"full", A::full, 1, "Full screen", A::full, std::nullopt, false, ""},
    {"area", A::area, 2, "Area", A::area, std::nullopt, false, ""},
    {"window", A::window, 3, "Active window", A::window, std::nullopt, false, ""},
    {"editor", A::editor, 4, "Open latest editor", A::editor, std::nullopt, false, ""},
    {"smart", A::smart, 5, "Smart Capture", A::smart, std::nullopt, false, ""},
    {"fullCopy", A::fullCopy, 11, "Full screen — Copy to clipboard", A::full, O::clipboard, false, "Copy to clipboard"},
    {"fullSave", A::fullSave, 12, "Full screen — Save to folder", A::full, O::folder, false, "Save to folder"},
    {"fullBoth", A::fullBoth, 13, "Full screen — Copy and save", A::full, O::both, false, "Copy and save"},
    {"fullPaste", A::fullPaste, 14, "Full screen — Capture and paste", A::full, O::clipboard, true,
     "Capture and paste"},
    {"areaCopy", A::areaCopy, 21, "Area — Copy to clipboard", A::area, O::clipboard, false, "Copy to clipboard"},
    {"areaSave", A::areaSave, 22, "Area — Save to folder", A::area, O::folder, false, "Save to folder"},
    {"areaBoth", A::areaBoth, 23, "Area — Copy and save", A::area, O::both, false, "Copy and save"},
    {"areaPaste", A::areaPaste, 24, "Area — Capture and paste", A::area, O::clipboard, true, "Capture and paste"},
    {"windowCopy", A::windowCopy, 31, "Active window — Copy to clipboard", A::window, O::clipboard, false,
     "Copy to clipboard"},
    {"windowSave", A::windowSave, 32, "Active window — Save to folder", A::window, O::folder, false, "Save to folder"},
    {"windowBoth", A::windowBoth, 33, "Active window — Copy and save", A::window, O::both, false, "Copy and save"},
    {"windowPaste", A::windowPaste, 34, "Active window — Capture and paste", A::window, O::clipboard, true,
     "Capture and paste"},
};

INSTANTIATE_TEST_SUITE_P(Table, CaptureActionTable, testing::ValuesIn(actionRows), TestSupport::RowName());

TEST(CaptureAction, AllCasesAreTheTableInOrder) {
    // Stops on a difference in size, so the loop cannot read past the end of a shorter list.
    ASSERT_EQ(CaptureAction::allCases().size(), std::size(actionRows));
    for (size_t i = 0; i < std::size(actionRows); ++i)
        EXPECT_EQ(CaptureAction::allCases()[i], actionRows[i].action) << actionRows[i].name;
}

TEST(CaptureAction, NumbersOutsideTheTableGiveNoAction) {
    // These sit directly beside the used runs: 0 and 6 around 1 to 5, 10 and 15 around 11 to 14,
    // and so on. The last is the largest 32-bit number.
    for (const quint32 number : {0u, 6u, 10u, 15u, 20u, 25u, 30u, 35u, 4294967295u}) {
        EXPECT_FALSE(CaptureAction::fromRawValue(number).has_value()) << number;
    }
}

TEST(CaptureAction, PrimaryActionsAndVariantLists) {
    // This order is separate from allCases(): area comes first here, while full comes first there.
    EXPECT_EQ(CaptureAction::primaryActions(),
              (std::array<CaptureAction, 5>{A::area, A::window, A::full, A::smart, A::editor}));
    EXPECT_EQ(CaptureAction(A::full).variants(),
              (std::vector<CaptureAction>{A::fullCopy, A::fullSave, A::fullBoth, A::fullPaste}));
    EXPECT_EQ(CaptureAction(A::area).variants(),
              (std::vector<CaptureAction>{A::areaCopy, A::areaSave, A::areaBoth, A::areaPaste}));
    EXPECT_EQ(CaptureAction(A::window).variants(),
              (std::vector<CaptureAction>{A::windowCopy, A::windowSave, A::windowBoth, A::windowPaste}));
    // The editor and smart actions have no variants, and neither does a variant such as areaCopy,
    // so the lists do not nest.
    EXPECT_TRUE(CaptureAction(A::editor).variants().empty());
    EXPECT_TRUE(CaptureAction(A::smart).variants().empty());
    EXPECT_TRUE(CaptureAction(A::areaCopy).variants().empty());
}

} // namespace
