#include "analytics/ProductAnalyticsClient.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype batchSize = 50;
// Beyond this the oldest events are dropped, so a long time offline cannot
// grow the queue without end.
constexpr qsizetype queueCapacity = 1000;
constexpr auto sendInterval = 30s;
constexpr auto firstRetryDelay = 1s;
constexpr auto longestRetryDelay = 300s;
constexpr auto transferTimeout = 30s;

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString insertID(const QJsonValue& event) {
    return event[QLatin1String("properties")][QLatin1String("$insert_id")].toString();
}

QString timestampNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

} // namespace

ProductAnalyticsClient::ProductAnalyticsClient(Configuration configuration, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_network(new QNetworkAccessManager(this)),
      m_retryDelay(firstRetryDelay) {
    // A redirect is answered as a failure, never followed to another host.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (!m_configuration.service.tls) m_configuration.service.tls = QSslConfiguration::defaultConfiguration();
    m_configuration.service.tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setInterval(sendInterval);
    connect(&m_sendTimer, &QTimer::timeout, this, &ProductAnalyticsClient::upload);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &ProductAnalyticsClient::upload);
}

ProductAnalyticsClient::~ProductAnalyticsClient() { close(); }

void ProductAnalyticsClient::setup() {
    // The key names a folder, so it is never used before its form is checked.
    if (!m_configuration.service.isUsable()) {
        throw LabError(QStringLiteral("Usage analytics has no valid project to send to."));
    }
    AppPaths::ensurePrivateDirectory(m_configuration.service.storeFolder());
    QFile file(queuePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        m_distinctID = stored.value(QLatin1String("distinct_id")).toString();
        m_queue = stored.value(QLatin1String("events")).toArray();
    }
    if (m_distinctID.isEmpty()) m_distinctID = uuidText();
    m_open = true;
}

void ProductAnalyticsClient::optIn() {
    m_optedIn = true;
    if (!m_queue.isEmpty() && m_open) m_sendTimer.start();
}

void ProductAnalyticsClient::optOut() {
    m_optedIn = false;
    m_sendTimer.stop();
    m_retryTimer.stop();
    if (m_reply) m_reply->abort();
    m_queue = QJsonArray();
}

void ProductAnalyticsClient::close() {
    m_open = false;
    m_sendTimer.stop();
    m_retryTimer.stop();
    if (m_reply) m_reply->abort();
}

void ProductAnalyticsClient::capture(const QString& name, const QVariantMap& properties) {
    if (!active()) return;
    ClientEvent event{name, properties};
    event.properties.insert(QStringLiteral("distinct_id"), m_distinctID);
    event.properties.insert(QStringLiteral("$device_id"), m_distinctID);
    event.properties.insert(QStringLiteral("$lib"), QStringLiteral("vantrel-analytics"));
    event.properties.insert(QStringLiteral("$lib_version"), QStringLiteral("1"));
    event.properties.insert(QStringLiteral("$process_person_profile"), false);
    event.properties.insert(QStringLiteral("$is_identified"), false);
    event.properties.insert(QStringLiteral("$insert_id"), uuidText());
    if (m_configuration.beforeSend) {
        std::optional<ClientEvent> kept = m_configuration.beforeSend(std::move(event));
        if (!kept) return;
        event = std::move(*kept);
    }
    m_queue.append(QJsonObject{{QStringLiteral("event"), event.name},
                               {QStringLiteral("properties"), QJsonObject::fromVariantMap(event.properties)},
                               {QStringLiteral("timestamp"), timestampNow()}});
    while (m_queue.size() > queueCapacity)
        m_queue.removeFirst();
    save();
    if (m_queue.size() >= batchSize) {
        upload();
    } else if (!m_sendTimer.isActive()) {
        m_sendTimer.start();
    }
}

void ProductAnalyticsClient::flush() {
    if (!active()) return;
    m_retryTimer.stop();
    upload();
}

void ProductAnalyticsClient::upload() {
    // While a retry waits, only that retry or an explicit flush uploads.
    if (!active() || m_reply || m_queue.isEmpty() || m_retryTimer.isActive()) return;
    m_sendTimer.stop();
    const qsizetype count = std::min(batchSize, m_queue.size());
    QJsonArray batch;
    QSet<QString> sent;
    for (qsizetype i = 0; i < count; ++i) {
        batch.append(m_queue.at(i));
        sent.insert(insertID(m_queue.at(i)));
    }
    const QJsonObject body{{QStringLiteral("api_key"), m_configuration.service.projectKey},
                           {QStringLiteral("batch"), batch},
                           {QStringLiteral("sent_at"), timestampNow()}};

    QUrl url = m_configuration.service.endpoint;
    url.setPath(QStringLiteral("/batch/"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setSslConfiguration(*m_configuration.service.tls);
    request.setTransferTimeout(int(std::chrono::milliseconds(transferTimeout).count()));
    m_reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, sent] { finishUpload(reply, sent); });
}

void ProductAnalyticsClient::finishUpload(QNetworkReply* reply, const QSet<QString>& sent) {
    reply->deleteLater();
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!active()) return;
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        m_retryTimer.start(m_retryDelay);
        m_retryDelay = std::min<std::chrono::milliseconds>(m_retryDelay * 2, longestRetryDelay);
        emit uploadFailed();
        return;
    }
    // Found by identity: events dropped for capacity meanwhile moved the front.
    QJsonArray remaining;
    for (const QJsonValue& event : std::as_const(m_queue)) {
        if (!sent.contains(insertID(event))) remaining.append(event);
    }
    m_queue = remaining;
    m_retryDelay = firstRetryDelay;
    save();
    emit uploaded(int(sent.size()));
    if (!m_queue.isEmpty()) upload();
}

void ProductAnalyticsClient::save() {
    const QJsonObject stored{{QStringLiteral("distinct_id"), m_distinctID}, {QStringLiteral("events"), m_queue}};
    try {
        AtomicFile::write(queuePath(), QJsonDocument(stored).toJson(QJsonDocument::Compact));
    } catch (const LabError&) {
        // The events stay in memory and are written with the next change.
    }
}

QString ProductAnalyticsClient::queuePath() const {
    return m_configuration.service.storeFolder() + QStringLiteral("/queue.json");
}
