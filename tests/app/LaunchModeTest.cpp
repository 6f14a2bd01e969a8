/*
 * Checks, row by row, that a command line yields the expected launch mode, or none, and that
 * precedence among mode flags does not depend on where they stand in the arguments.
 */
#include "app/LaunchMode.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ModeRow {
    const char* name;
    QStringList arguments;
    // Empty when no argument selects a mode, which the test compares like any other result.
    std::optional<LaunchMode> mode;
};

class LaunchModeFlags : public testing::TestWithParam<ModeRow> {};

// Compares whole optionals, so a row fails both on a wrong mode and on a mode found where none is
// expected.
TEST_P(LaunchModeFlags, FirstFlagInTheFixedOrderDecides) {
    EXPECT_EQ(launchModeFrom(GetParam().arguments), GetParam().mode);
}

const QString program = QStringLiteral("/usr/bin/vantrel");

// Most rows with several flags put the winner last, so taking the first flag typed would fail
// them: --ui-preview then --self-test must give selfTest, as the reverse order does. Flags must
// match whole, so --self-tests and --self-test=1 select nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchModeFlags,
    testing::Values(
        ModeRow{"none", {program}, std::nullopt}, ModeRow{"self_test", {program, "--self-test"}, LaunchMode::selfTest},
        ModeRow{"self_test_before_ui_preview", {program, "--self-test", "--ui-preview"}, LaunchMode::selfTest},
        ModeRow{"ui_preview_before_self_test", {program, "--ui-preview", "--self-test"}, LaunchMode::selfTest},
        ModeRow{"target_verify_alone", {program, "--smart-capture-target-verify"}, LaunchMode::smartCaptureLiveVerify},
        ModeRow{"live_verify_beats_self_test",
                {program, "--self-test", "--smart-capture-live-verify"},
                LaunchMode::smartCaptureLiveVerify},
        ModeRow{"longer_argument", {program, "--self-tests", "--self-test=1"}, std::nullopt},
        ModeRow{"sub_flags_select_nothing", {program, "--dark", "--light", "--metrics", "/tmp/m.jsonl"}, std::nullopt},
        ModeRow{"every_mode_in_order",
                {program, "--ui-preview", "--feedback-preview", "--reporting-verify", "--analytics-verify",
                 "--self-capture-verify", "--paste-back-check", "--smart-capture-check"},
                LaunchMode::smartCaptureCheck},
        ModeRow{"paste_back_before_self_capture",
                {program, "--self-capture-verify", "--paste-back-check"},
                LaunchMode::pasteBackCheck},
        ModeRow{"analytics_before_reporting",
                {program, "--reporting-verify", "--analytics-verify"},
                LaunchMode::analyticsVerify},
        ModeRow{"feedback_before_ui", {program, "--ui-preview", "--feedback-preview"}, LaunchMode::feedbackPreview}),
    TestSupport::RowName());

} // namespace
