#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A command-line mode that takes over the whole run instead of the normal start.
enum class LaunchMode {
    smartCaptureLiveVerify,
    smartCaptureCheck,
    pasteBackCheck,
    selfCaptureVerify,
    analyticsVerify,
    reportingVerify,
    selfTest,
    feedbackPreview,
    uiPreview,
};

// The first mode whose flag is among the arguments, testing the flags in
// their fixed order; a flag matches only an argument equal to it.
std::optional<LaunchMode> launchModeFrom(const QStringList& arguments);

// What a check or verification run writes before its failure's text; the
// rehearsals and previews have no such prefix.
std::optional<QString> failurePrefix(LaunchMode mode);
