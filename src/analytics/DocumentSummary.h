#pragma once

#include "analytics/AnalyticsField.h"

#include <QString>

class CaptureDocument;

// The summary every document event carries: what usage analytics may know
// of an edited document, counts and sizes, never pixels or texts.
AnalyticsProperties documentSummary(const CaptureDocument& document);

// An edit as usage analytics names it: a verb and the edited object, read
// from the edit's undo label ("Add Arrow" is add and arrow).
struct EditDescription {
    QString verb;
    QString object;

    static EditDescription fromUndoLabel(const QString& label);
};
