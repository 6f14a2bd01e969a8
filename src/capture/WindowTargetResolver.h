#pragma once

#include "capture/WindowCandidate.h"
#include "platform/RunningApplication.h"

#include <QObject>
#include <QSet>

#include <optional>

class CaptureProvider;

// Decides which application and window an active-window capture takes. It
// remembers the last other application that was in front, so a capture
// started while this application is frontmost can aim at the one the user
// came from. One per run; main thread only.
class WindowTargetResolver {
public:
    // Starts from the provider's frontmost application (unless it is this
    // process) and follows the provider's activations from then on.
    explicit WindowTargetResolver(CaptureProvider& provider);

    WindowTargetResolver(const WindowTargetResolver&) = delete;
    WindowTargetResolver& operator=(const WindowTargetResolver&) = delete;

    const std::optional<RunningApplication>& previousApplication() const { return m_previousApplication; }

    // frontmost itself, except that this process gives way to the remembered
    // application unless allowOwn.
    std::optional<RunningApplication> targetApplication(const std::optional<RunningApplication>& frontmost,
                                                        bool allowOwn) const;

    // The front-most ordinary on-screen window of application, limited to
    // allowedIDs when given. Throws CategorizedOperationError
    // (windowUnavailable) when the application is missing or gone, the window
    // list cannot be read, or no window qualifies.
    static WindowCandidate resolveWindow(const CaptureProvider& provider,
                                         const std::optional<RunningApplication>& application,
                                         const std::optional<QSet<quint32>>& allowedIDs);

private:
    std::optional<RunningApplication> m_previousApplication;
    // Context of the activation subscription: it ends with the resolver.
    QObject m_subscription;
};
