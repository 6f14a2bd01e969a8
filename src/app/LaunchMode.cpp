/*
 * Turns command-line flags into a launch mode through one ordered table, and gives a mode the
 * prefix of its failure line. Neither function keeps state between calls, and both answer nullopt
 * when there is no mode or no prefix.
 */
#include "app/LaunchMode.h"

#include <array>
#include <utility>

std::optional<LaunchMode> launchModeFrom(const QStringList& arguments) {
    // The table's order decides, not the command line's: "--ui-preview --self-test" gives
    // selfTest, whose row comes first. The count must match the rows, as a larger one would pad
    // the table with null flags.
    static const std::array<std::pair<const char*, LaunchMode>, 10> flags{{
        {"--smart-capture-live-verify", LaunchMode::smartCaptureLiveVerify},
        {"--smart-capture-target-verify", LaunchMode::smartCaptureLiveVerify},
        {"--smart-capture-check", LaunchMode::smartCaptureCheck},
        {"--paste-back-check", LaunchMode::pasteBackCheck},
        {"--self-capture-verify", LaunchMode::selfCaptureVerify},
        {"--analytics-verify", LaunchMode::analyticsVerify},
        {"--reporting-verify", LaunchMode::reportingVerify},
        {"--self-test", LaunchMode::selfTest},
        {"--feedback-preview", LaunchMode::feedbackPreview},
        {"--ui-preview", LaunchMode::uiPreview},
    }};
    for (const auto& [flag, mode] : flags) {
        if (arguments.contains(QLatin1String(flag))) return mode;
    }
    return std::nullopt;
}

std::optional<QString> failurePrefix(LaunchMode mode) {
    // Without a default label, compilers can warn when a new mode is missing here.
    switch (mode) {
    case LaunchMode::smartCaptureLiveVerify:
        return QStringLiteral("SMART_CAPTURE_LIVE_FAILED: ");
    case LaunchMode::selfCaptureVerify:
        return QStringLiteral("SELF_CAPTURE_VERIFICATION_FAILED: ");
    case LaunchMode::analyticsVerify:
        return QStringLiteral("ANALYTICS_VERIFICATION_FAILED: ");
    case LaunchMode::reportingVerify:
        return QStringLiteral("REPORTING_VERIFICATION_FAILED: ");
    case LaunchMode::selfTest:
        return QStringLiteral("SELF_TESTS_FAILED: ");
    case LaunchMode::smartCaptureCheck:
    case LaunchMode::pasteBackCheck:
    case LaunchMode::feedbackPreview:
    case LaunchMode::uiPreview:
        break;
    }
    return std::nullopt;
}
