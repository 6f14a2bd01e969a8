#pragma once

#include "analytics/AnalyticsEvent.h"

#include <QImage>
#include <QSet>
#include <QString>

namespace SelfTests {

// The action words an event's wire name may end in.
const QSet<QString>& analyticsActionWords();

// Whether the event's wire name is "domain:object_action" in lower case with
// its last word among actionWords.
bool eventFollowsTaxonomy(AnalyticsEvent event, const QSet<QString>& actionWords);

// The usage-analytics contract as checks, over a private instance with a
// settable clock and a recording sink; its settings suite is removed
// however the group ends.
void checkAnalytics(const QImage& image);

} // namespace SelfTests
