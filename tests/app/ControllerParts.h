#pragma once

#include "AnalyticsHarness.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QLabel>
#include <QString>
#include <QWidget>

// What a controller's test builds it over besides its own parts: recorded
// analytics with consent given, both feedback controllers, and the one
// error presenter, whose status line is a string.
struct ControllerParts {
    ControllerParts() {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        harness.events.clear();
    }

    AnalyticsHarness harness;
    CaptureFeedbackController captureFeedback;
    FeedbackController feedback;
    QWidget banner;
    QLabel bannerLabel{&banner};
    QString status;
    OperationErrors errors{{harness.analytics, feedback, captureFeedback, [this] { return status; },
                            [this](const QString& text) { status = text; }, [] { return nullptr; },
                            [] { return false; }, [] {}, &banner, &bannerLabel}};
};
