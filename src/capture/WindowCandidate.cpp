/*
 * Walks the list in the order given and returns the first window that passes every filter; nothing
 * is sorted here, so the caller must supply front-to-back order.
 */
#include "capture/WindowCandidate.h"

#include <cmath>

std::optional<WindowCandidate> WindowCandidate::frontmost(const QList<WindowCandidate>& candidates, qint32 pid,
                                                          const std::optional<QSet<quint32>>& allowedIDs) {
    for (const WindowCandidate& candidate : candidates) {
        // Written as a negation so that a NaN alpha is rejected too.
        if (candidate.pid != pid || candidate.layer != 0 || !(candidate.alpha > 0)) continue;
        if (std::abs(candidate.bounds.width()) < 2 || std::abs(candidate.bounds.height()) < 2) continue;
        if (allowedIDs && !allowedIDs->contains(candidate.id)) continue;
        return candidate;
    }
    return std::nullopt;
}
