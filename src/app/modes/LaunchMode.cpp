/*
 * Finds the launch mode by testing the known flags in table order, whatever their order on the
 * command line.
 */
#include "app/modes/LaunchMode.h"

#include <array>
#include <utility>

std::optional<LaunchMode> launchModeFrom(const QStringList& arguments) {
    // Order is precedence: "--ui-preview --self-test" gives selfTest. The first two flags share a
    // mode, whose runner looks up the target name in the arguments itself.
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
