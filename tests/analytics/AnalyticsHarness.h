#pragma once

#include "analytics/Analytics.h"
#include "platform/DefaultsStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A private defaults suite, a settable clock and a recording sink around an
// Analytics instance; the suite is removed when the test ends.
class AnalyticsHarness {
public:
    struct Recorded {
        QString name;
        QVariantMap properties;
    };

    AnalyticsHarness();
    ~AnalyticsHarness();

    QStringList names() const;
    // The recorded events other than session starts.
    QList<Recorded> withoutSessions() const;

    const QString suiteName;
    const std::shared_ptr<DefaultsStore> defaults;
    double now = 100;
    QList<Recorded> events;
    Analytics analytics;
};

// "local.vantrel.analytics.tests." and a new identity.
QString freshAnalyticsSuiteName();
