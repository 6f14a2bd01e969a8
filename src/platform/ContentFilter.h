#pragma once

#include "platform/ShareableContent.h"

#include <QList>
#include <QSet>

// A display's picture without the windows of some applications, except a few
// of their windows that are kept.
struct ContentFilter {
    ShareableDisplay display;
    QList<RunningApplication> excludedApplications;
    QSet<quint32> exceptingWindows;
};
