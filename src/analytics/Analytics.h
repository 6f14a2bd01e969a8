#pragma once

#include "analytics/AnalyticsEvent.h"
#include "analytics/AnalyticsField.h"
#include "analytics/AnalyticsService.h"
#include "analytics/DocumentSummary.h"
#include "analytics/ProductAnalyticsClient.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CaptureDocument;
class DefaultsStore;

// The one entry point for usage events. Keeps the user's consent, switches
// the analytics client on and off, splits activity into sessions, times
// operations, adds the context properties and passes every event through the
// privacy gate. Nothing is recorded without consent. Main thread only.
class Analytics {
public:
    using Clock = std::function<double()>;
    // Receives (event wire name, properties) instead of the analytics client.
    using Sink = std::function<void(const QString& event, const QVariantMap& properties)>;
    // Asks the user for consent: true when they agree, false when they
    // decline, nothing when the question ended without an answer (the
    // application was told to quit). The application layer sets the one that
    // shows the question.
    using ConsentAlert = std::function<std::optional<bool>()>;

    static inline const QString enabledKey = QStringLiteral("analyticsEnabled");

    // The instance of the run: the standard defaults, the system uptime clock,
    // no sink, and the service this build was made with.
    static Analytics& shared();

    // An unconfigured instance. With a sink, events go there and the client is
    // never made; without one they go to service, which must be usable for
    // anything to be sent.
    Analytics(std::shared_ptr<DefaultsStore> defaults, Clock clock, Sink sink = {},
              AnalyticsService service = AnalyticsService::fromBuild());
    ~Analytics();

    // Whether anything could ever be sent: a sink, or a usable service. A
    // build made without an analytics service sends nothing whatever the
    // user answers.
    bool canSend() const;
    bool configured() const { return m_configured; }
    bool enabled() const { return m_enabled; }
    bool suppressed() const { return m_suppressed; }
    void setSuppressed(bool suppressed) { m_suppressed = suppressed; }
    void setConsentAlert(ConsentAlert alert) { m_consentAlert = std::move(alert); }

    // Applies the stored answer, once per instance.
    void start(bool internalRun = false);
    // Stores the answer and, once started, applies it. Throws LabError when
    // the answer cannot be stored, before anything changes.
    void setEnabled(bool value);
    // Asks for consent through the consent alert when the user never
    // answered and something could be sent; without an alert, without an
    // answer or without anything to send, nothing is asked or stored. Throws
    // LabError when the answer cannot be stored.
    void presentConsentPrompt();

    void track(AnalyticsEvent event, const AnalyticsProperties& properties = {}, bool markActivity = true);
    void startOperation(AnalyticsEvent event, const QUuid& id, const AnalyticsProperties& properties = {});
    void finishOperation(AnalyticsEvent event, const QUuid& id, const AnalyticsProperties& properties = {},
                         bool markActivity = true);
    void failOperation(AnalyticsEvent event, const QUuid& id, const std::exception& error, bool markActivity = true);
    // Records an edit of a document, described by the edit's undo label and
    // the document as it is after the edit.
    void trackDocumentEdit(const QString& label, const CaptureDocument& document);
    // Records a document the editor was given and then every edit of it. The
    // test image and a document given while suppressed (during a benchmark)
    // are left alone. The edit hook holds the document weakly, so a released
    // document's late edit records nothing.
    void trackNewDocument(const std::shared_ptr<CaptureDocument>& document);

    // Ends operations still pending with their cancel event, then asks the
    // client to send what it holds. Does not wait.
    void flush();
    // The "--analytics-verify" run: enables analytics in its own suite, sends
    // a synthetic export of image and a validation event to service, flushes
    // and prints the validation identity, then waits up to uploadWait for
    // the upload and prints the flush notice. Throws LabError without a usable
    // service (nothing is sent) or when the export fails.
    static QCoro::Task<> runValidation(QImage image, AnalyticsService service = AnalyticsService::fromBuild(),
                                       std::chrono::milliseconds uploadWait = std::chrono::seconds(8));

    // Deletes the client's queue folder. Throws LabError when it stays.
    void purgeLocalStore();

    // The client's last look at an event: drops names outside the taxonomy
    // and properties outside the privacy gate. Touches no instance state.
    static std::optional<ClientEvent> beforeSendHook(ClientEvent event);
    // A failure's kind as a fixed category name; never reads its message.
    static QString classifyError(const std::exception& error);
    // The numeric code of an error that carries one, else 0.
    static qint64 errorCode(const std::exception& error);

private:
    // Hooks that may outlive this instance reach it only through this.
    const std::shared_ptr<Analytics*> m_self = std::make_shared<Analytics*>(this);
    struct PendingOperation {
        QUuid id;
        AnalyticsEvent event;
        double startedAt;
        AnalyticsProperties properties;
    };

    void send(AnalyticsEvent event, const AnalyticsProperties& properties);
    QVariantMap contextProperties(const AnalyticsProperties& properties) const;
    // Takes the operation out of the pending list and returns its terminal
    // properties: the start's, then the given ones, then the duration.
    std::optional<std::pair<PendingOperation, AnalyticsProperties>> takeOperation(const QUuid& id,
                                                                                  const AnalyticsProperties& given);
    void abandonOperation(const QUuid& id);
    void switchClientOn();
    void switchClientOff();

    std::shared_ptr<DefaultsStore> m_defaults;
    Sink m_sink;
    Clock m_clock;
    AnalyticsService m_service;
    ConsentAlert m_consentAlert;
    std::unique_ptr<ProductAnalyticsClient> m_client;
    bool m_configured = false;
    bool m_suppressed = false;
    bool m_enabled = false;
    QString m_sessionID;
    QString m_launchID;
    std::optional<double> m_lastActivity;
    QList<PendingOperation> m_pending;
    bool m_internalRun = false;
};
