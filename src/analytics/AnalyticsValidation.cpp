#include "analytics/Analytics.h"

#include "base/NextSignal.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"

#include <QUuid>

#include <cstdio>

namespace {

void printLine(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

QCoro::Task<> Analytics::runValidation(QImage image, AnalyticsService service, std::chrono::milliseconds uploadWait) {
    // Without a service the run could only pretend: the events would go nowhere.
    if (!service.isUsable())
        throw LabError(QStringLiteral("This build of Vantrel has no analytics service configured, so no validation "
                                      "events can be sent."));
    const std::shared_ptr<DefaultsStore> defaults =
        DefaultsStore::suite(QStringLiteral("local.vantrel.analytics.validation"));
    defaults->set(enabledKey, true);
    Analytics analytics(defaults, &::Clock::systemUptime, {}, std::move(service));
    analytics.start(true);
    const QString validationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const CaptureDocument document(std::move(image), 1);
    const QUuid operation = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::exportStart, operation,
                             {{AnalyticsField::source, QStringLiteral("synthetic_validation")},
                              {AnalyticsField::destination, QStringLiteral("memory")},
                              {AnalyticsField::validationID, validationID}});
    const QByteArray png = document.renderSnapshot().pngData();
    if (png.isEmpty()) throw LabError(QStringLiteral("The synthetic test image could not be encoded as PNG."));
    analytics.finishOperation(
        AnalyticsEvent::exportEnd, operation,
        {{AnalyticsField::bytes, qint64(png.size())}, {AnalyticsField::validationID, validationID}});
    analytics.track(AnalyticsEvent::validation, {{AnalyticsField::validationID, validationID},
                                                 {AnalyticsField::outcome, QStringLiteral("synthetic_export")}});
    analytics.flush();
    printLine(QStringLiteral("ANALYTICS_VALIDATION_ID=") + validationID);
    // The client uploads on its own; the run gives it up to uploadWait, and
    // ends sooner once the client says the upload went through.
    if (analytics.m_client)
        co_await nextSignal(nullptr, analytics.m_client.get(), &ProductAnalyticsClient::uploaded, uploadWait);
    printLine(QStringLiteral("ANALYTICS_FLUSH_REQUESTED — verify ingestion in PostHog; flush alone is not proof"));
}
