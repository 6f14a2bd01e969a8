#pragma once

#include "analytics/AnalyticsService.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One event as the client holds it, after it added its own keys.
struct ClientEvent {
    QString name;
    QVariantMap properties;
};

// Our product-analytics client: events are queued on disk in the service's
// store folder and uploaded in JSON batches over HTTPS. An event leaves the
// queue only once the service answered 2xx; failed uploads are retried with a
// growing delay. The client captures no events of its own (no lifecycle or
// screen events, no feature flags) and keeps no person profiles.
class ProductAnalyticsClient : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        AnalyticsService service;
        // Sees every event before it is queued; may change it, or return
        // nothing to drop it.
        std::function<std::optional<ClientEvent>(ClientEvent)> beforeSend;
    };

    explicit ProductAnalyticsClient(Configuration configuration, QObject* parent = nullptr);
    ~ProductAnalyticsClient() override;

    // Opens the queue folder (0700) and reads what an earlier run left there.
    // Throws LabError for a service that is not usable or a folder that
    // cannot be made.
    void setup();
    // Events are captured and uploaded only while opted in.
    void optIn();
    // Stops capturing and uploading and forgets the events held in memory.
    void optOut();
    // Ends all work; the client captures nothing afterwards.
    void close();

    void capture(const QString& name, const QVariantMap& properties);
    // Starts an upload of what the queue holds, unless one is running.
    void flush();

    qsizetype queuedCount() const { return m_queue.size(); }

signals:
    // A batch of count events was accepted by the service.
    void uploaded(int count);
    // An upload failed; it is retried later.
    void uploadFailed();

private:
    void upload();
    void finishUpload(QNetworkReply* reply, const QSet<QString>& sent);
    void save();
    QString queuePath() const;
    bool active() const { return m_open && m_optedIn; }

    Configuration m_configuration;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_sendTimer;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_retryDelay;
    QString m_distinctID;
    QJsonArray m_queue;
    bool m_open = false;
    bool m_optedIn = false;
};
