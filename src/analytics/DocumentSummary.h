#pragma once

#include "analytics/AnalyticsField.h"

#include <QSize>
#include <QString>
#include <QUuid>

// What usage analytics may know of an edited document: counts and sizes,
// never pixels or texts.
struct DocumentFacts {
    QUuid documentID;
    // Where the document came from ("capture", "clipboard", "file", "fixture", …).
    QString analyticsSource;
    int arrowCount = 0;
    int textCount = 0;
    int shapeCount = 0;
    int markupCount = 0;
    int counterCount = 0;
    // The current image, after cropping.
    QSize imageSize;
    double scale = 1;
    quint64 revision = 0;
    // The crop bounds differ from the original image's full bounds.
    bool isCropped = false;
};

// The summary every document event carries.
AnalyticsProperties documentSummary(const DocumentFacts& facts);

// An edit as usage analytics names it: a verb and the edited object, read
// from the edit's undo label ("Add Arrow" is add and arrow).
struct EditDescription {
    QString verb;
    QString object;

    static EditDescription fromUndoLabel(const QString& label);
};
