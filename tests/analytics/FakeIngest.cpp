/*
 * Runs an HTTPS server on the loopback address that stores requests and answers them with planned
 * status codes. The constructor loads a certificate made once per process and starts listening.
 * serve() gathers a connection's bytes until a request is complete, then answer() records it,
 * replies and emits received(). Listening ends after a set time or number of requests.
 */
#include "FakeIngest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int mostRequests = 100;
constexpr int lifetimeMilliseconds = 60'000;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

const LoopbackCertificate& LoopbackCertificate::shared() {
    // Made on first use and kept, so openssl runs once per process. The folder is removed when the
    // lambda returns, so both files are read into memory before that.
    static const LoopbackCertificate made = [] {
        QTemporaryDir folder;
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                       QStringLiteral("-out"), QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        const bool made = openssl.waitForFinished(30'000) && openssl.exitCode() == 0;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. If
        // openssl fails, value(0) gives a null certificate.
        EXPECT_TRUE(made) << openssl.readAllStandardError().toStdString();
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromData(readFile(folder.filePath(QStringLiteral("cert.pem"))));
        return LoopbackCertificate{certificates.value(0), readFile(folder.filePath(QStringLiteral("key.pem")))};
    }();
    return made;
}

FakeIngest::FakeIngest(QList<int> plannedStatuses) : m_planned(std::move(plannedStatuses)) {
    const LoopbackCertificate& certificate = LoopbackCertificate::shared();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate.certificate);
    tls.setPrivateKey(QSslKey(certificate.privateKey, QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Takes every waiting connection. QSslServer hands out QSslSocket objects, which makes the
        // cast valid.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
    connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++m_handshakes; });
    // Without a port argument the system picks a free one, which endpoint() reads back.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    m_lifetime.setSingleShot(true);
    connect(&m_lifetime, &QTimer::timeout, &m_server, &QTcpServer::close);
    m_lifetime.start(lifetimeMilliseconds);
}

QUrl FakeIngest::endpoint() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort())); }

QList<QJsonObject> FakeIngest::events() const {
    QList<QJsonObject> all;
    for (const Request& request : m_requests) {
        for (const QJsonValue& event : request.body.value(QLatin1String("batch")).toArray())
            all.append(event.toObject());
    }
    return all;
}

void FakeIngest::serve(QSslSocket* socket) {
    socket->setParent(this);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A request may arrive in pieces, so the bytes are kept between readyRead signals.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QByteArray head = buffer->left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            // 15 is the length of the header name with its colon. Trimming removes the carriage
            // return that splitting leaves; without this header the length stays 0.
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 bytes are the separator after the head: a head of 120 and a body of 50 need 174.
        if (buffer->size() < headEnd + 4 + length) return;
        answer(socket, head, buffer->mid(headEnd + 4, length));
        buffer->clear();
    });
}

void FakeIngest::answer(QSslSocket* socket, const QByteArray& head, const QByteArray& body) {
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    m_requests.append({requestLine.value(0), requestLine.value(1), QJsonDocument::fromJson(body).object()});
    // Planned codes are used up in order; after them each request gets 200.
    const int status = m_planned.isEmpty() ? 200 : m_planned.takeFirst();
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Planned\r\n";
    // A client that follows the redirect shows up as a further request. This must precede the
    // close below, since serverPort() is 0 once the server stops listening.
    if (status >= 300 && status < 400) reply += "Location: " + endpoint().toEncoded() + "/elsewhere/\r\n";
    reply += "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    socket->write(reply);
    // Closes the connection only after the pending reply has been written.
    socket->disconnectFromHost();
    if (m_requests.size() >= mostRequests) m_server.close();
    emit received();
}
