/*
 * Choosing a target takes two steps: targetApplication picks the application, then resolveWindow
 * finds its window in a list read at that moment. Only the first step uses state, the remembered
 * application, which the constructor seeds and the activation signal keeps current. Each failure
 * in the second step becomes a categorized error, so callers never receive an empty window.
 */
#include "capture/WindowTargetResolver.h"

#include "capture/CaptureWindowPolicy.h"
#include "document/CaptureGeometry.h"
#include "document/CategorizedOperationError.h"
#include "document/LabError.h"
#include "platform/CaptureProvider.h"

#include <algorithm>

namespace {

bool isOwnProcess(const RunningApplication& application) {
    return application.processID == CaptureWindowPolicy::ownProcessID();
}

// The on-screen windows front to back, in top-left-origin points; nothing
// when the window system cannot list them.
std::optional<QList<WindowCandidate>> onScreenCandidates(const CaptureProvider& provider) {
    ShareableContent content;
    try {
        content = provider.shareableContent({.excludingDesktopWindows = true, .onScreenWindowsOnly = true});
    } catch (const LabError&) {
        // Only LabError counts as an unreadable list; other exceptions pass through to the caller.
        return std::nullopt;
    }
    // The primary display is the one at the origin of global coordinates.
    const auto primary = std::find_if(content.displays.cbegin(), content.displays.cend(), [](const auto& display) {
        return display.frame.x() == 0 && display.frame.y() == 0;
    });
    // The flip to a top-left origin needs the primary display's height, so without that display no
    // window can be placed and the whole list counts as unreadable.
    if (primary == content.displays.cend()) return std::nullopt;
    QList<WindowCandidate> candidates;
    for (const ShareableWindow& window : content.windows) {
        // A window whose process cannot be told can never be the target's.
        if (!window.owningApplication) continue;
        // Appended in the provider's order, which WindowCandidate::frontmost relies on to find the
        // front window.
        candidates.append({window.windowID, window.owningApplication->processID, window.layer,
                           CaptureGeometry::flipRect(window.frame, primary->frame.height()), window.alpha});
    }
    return candidates;
}

} // namespace

WindowTargetResolver::WindowTargetResolver(CaptureProvider& provider) {
    const std::optional<RunningApplication> frontmost = provider.frontmostApplication();
    // When this process is in front at the start, nothing is remembered until another application
    // is activated.
    if (frontmost && !isOwnProcess(*frontmost)) m_previousApplication = frontmost;
    QObject::connect(&provider, &CaptureProvider::applicationActivated, &m_subscription,
                     [this](const RunningApplication& application) {
                         // Activations of this process are skipped; otherwise coming to the front
                         // would overwrite the very application to return to.
                         if (!isOwnProcess(application)) m_previousApplication = application;
                     });
}

std::optional<RunningApplication>
WindowTargetResolver::targetApplication(const std::optional<RunningApplication>& frontmost, bool allowOwn) const {
    // May be empty when no other application has been seen yet; resolveWindow then throws
    // noUsableApplication.
    if (frontmost && isOwnProcess(*frontmost) && !allowOwn) return m_previousApplication;
    return frontmost;
}

WindowCandidate WindowTargetResolver::resolveWindow(const CaptureProvider& provider,
                                                    const std::optional<RunningApplication>& application,
                                                    const std::optional<QSet<quint32>>& allowedIDs) {
    // A remembered application can have quit since its activation, so it is checked again at the
    // time of use.
    if (!application || application->isTerminated()) throw CategorizedOperationError::noUsableApplication();
    const std::optional<QList<WindowCandidate>> candidates = onScreenCandidates(provider);
    if (!candidates) throw CategorizedOperationError::noUsableApplication();
    const std::optional<WindowCandidate> window =
        WindowCandidate::frontmost(*candidates, application->processID, allowedIDs);
    // A separate error from the ones above: the application is running and the list was read, but
    // none of its windows qualifies.
    if (!window) throw CategorizedOperationError::noUsableWindow();
    return *window;
}
