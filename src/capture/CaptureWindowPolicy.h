#pragma once

#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>

class QWidget;

// Which of the application's own windows a capture keeps, decided once when
// the capture command starts. Empty (keep none) unless the application itself
// is frontmost.
struct CaptureWindowPolicy {
    // One of the application's own windows as the policy looks at it.
    struct OwnWindow {
        // The window-system number; 0 when the window has none yet.
        quint32 number = 0;
        bool isVisible = false;
        bool isMiniaturized = false;
        // 0 for ordinary windows; panels, tool and stay-on-top windows sit
        // on higher levels.
        int level = 0;

        static OwnWindow of(const QWidget& window);
    };

    // Keeps the visible, not minimised, ordinary windows among windows when
    // frontmostProcessID is ownProcessID; keeps none otherwise.
    CaptureWindowPolicy(std::optional<qint32> frontmostProcessID, qint32 ownProcessID, const QList<OwnWindow>& windows);

    static CaptureWindowPolicy none() { return CaptureWindowPolicy(); }
    static qint32 ownProcessID();

    bool includesOwnWindows() const { return !includedOwnWindowIDs.isEmpty(); }

    QSet<quint32> includedOwnWindowIDs;

private:
    CaptureWindowPolicy() = default;
};
