#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

class QSslSocket;

// A certificate and key for 127.0.0.1, made with openssl when first asked for.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QByteArray privateKey;

    static const LoopbackCertificate& shared();
};

// A small HTTPS ingestion service on 127.0.0.1 for the client tests: records
// every request and answers each with the next planned status (200 when the
// plan is used up). It serves a bounded number of requests and stops by
// itself after a minute whatever happens.
class FakeIngest : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QJsonObject body;
    };

    explicit FakeIngest(QList<int> plannedStatuses = {});

    QUrl endpoint() const;
    const QList<Request>& requests() const { return m_requests; }
    // TLS handshakes clients began, whether or not they finished.
    int handshakes() const { return m_handshakes; }
    // Every event of every batch received, in order.
    QList<QJsonObject> events() const;

signals:
    void received();

private:
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const QByteArray& head, const QByteArray& body);

    QSslServer m_server;
    QTimer m_lifetime;
    QList<int> m_planned;
    QList<Request> m_requests;
    int m_handshakes = 0;
};
