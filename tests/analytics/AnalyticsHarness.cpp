/*
 * Gives each analytics test its own settings suite, hand-moved clock and event list, so that tests
 * neither share state nor depend on real time.
 */
#include "AnalyticsHarness.h"

#include <QUuid>

QString freshAnalyticsSuiteName() {
    return QStringLiteral("local.vantrel.analytics.tests.") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

AnalyticsHarness::AnalyticsHarness()
    : suiteName(freshAnalyticsSuiteName()), defaults(DefaultsStore::suite(suiteName)),
      analytics(
          defaults, [this] { return now; },
          [this](const QString& name, const QVariantMap& properties) {
              // The sink writes through this, so events must be declared before analytics, which
              // is then destroyed first.
              events.append({name, properties});
          }) {
    // The default answer is yes; tests of other answers replace it.
    analytics.setConsentAlert([] { return true; });
}

AnalyticsHarness::~AnalyticsHarness() { DefaultsStore::removeSuite(suiteName); }

QStringList AnalyticsHarness::names() const {
    QStringList all;
    for (const Recorded& event : events)
        all.append(event.name);
    return all;
}

QList<AnalyticsHarness::Recorded> AnalyticsHarness::withoutSessions() const {
    QList<Recorded> kept;
    for (const Recorded& event : events) {
        if (event.name != QLatin1String("app:session_start")) kept.append(event);
    }
    return kept;
}
